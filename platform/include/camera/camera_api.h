#pragma once
/* The device's native camera library, as the video-note capture calls it.
 *
 * On this machine no camera exists: the stand-in keeps the state of each
 * handle, offers the video sizes and units the camera script names
 * (corvid/platform/camera_script.h, prefix CORVID_CAMAPI), and "records" by
 * copying the fixture MP4 (CORVID_CAMERA_FIXTURE) into the requested file,
 * growing it over time. Every call leaves a "camapi" trace line with its
 * arguments and result. Status callbacks run on the library's own thread.
 *
 * Steps a test can make fail (CORVID_CAMAPI_FAIL): open_front, open_rear,
 * get_video_output_resolutions, set_vf_mode, set_vf_property,
 * start_viewfinder, set_video_property, set_videoencoder_parameter,
 * start_video. All calls return CAMERA_EOK (0) or an error number. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int camera_handle_t;
#define CAMERA_HANDLE_INVALID (-1)

typedef enum {
    CAMERA_UNIT_NONE = 0,
    CAMERA_UNIT_FRONT = 1,
    CAMERA_UNIT_REAR = 2,
} camera_unit_t;

/* Access rights asked for at open; the capture asks for all of them (15). */
enum {
    CAMERA_MODE_READ = 0x1,
    CAMERA_MODE_WRITE = 0x2,
    CAMERA_MODE_VIDEO = 0x4,
    CAMERA_MODE_ROLL = 0x8,
    CAMERA_MODE_ALL = 0xF,
};

typedef enum {
    CAMERA_EOK = 0,
    CAMERA_ENOENT = 2, /* no fixture to record from */
    CAMERA_EIO = 5,    /* a step the script makes fail, or a write error */
    CAMERA_EAGAIN = 11,
    CAMERA_EBUSY = 16,  /* unit already open, or opening it failed */
    CAMERA_ENODEV = 19, /* no such unit */
    CAMERA_EINVAL = 22, /* bad handle, argument or property key */
    CAMERA_EALREADY = 114,
} camera_error_t;

/* Viewfinder modes; the video-note capture uses the video viewfinder (5). */
enum {
    CAMERA_VFMODE_DEFAULT = 0,
    CAMERA_VFMODE_PHOTO = 1,
    CAMERA_VFMODE_VIDEO = 5,
    CAMERA_VFMODE_MAX = 7,
};

/* Keys of camera_private_set_vf_property(); lists end with CAMERA_PROP_END.
 * Value types: window group and id are const char*, the frame rate a
 * double, all others int. The stand-in records them and acts only on the size. */
enum {
    CAMERA_PROP_END = -1,
    CAMERA_VF_PROP_WIDTH = 1,
    CAMERA_VF_PROP_HEIGHT = 2,
    CAMERA_VF_PROP_FRAMERATE = 3,
    CAMERA_VF_PROP_WIN_GROUPID = 11,
    CAMERA_VF_PROP_WIN_ID = 12,
    CAMERA_VF_PROP_CREATE_WINDOW = 19,
    CAMERA_VF_PROP_VIDEO_MODE = 24,
};

/* Keys of _camera_set_video_property(); the frame rate is a double, the rest int. */
enum {
    CAMERA_VIDEO_PROP_WIDTH = 1,
    CAMERA_VIDEO_PROP_HEIGHT = 2,
    CAMERA_VIDEO_PROP_FRAMERATE = 3,
    CAMERA_VIDEO_PROP_AUDIO = 22,
    CAMERA_VIDEO_PROP_STABILIZATION = 23,
};

/* Keys of the video encoder parameters; all values are integers (set) or
 * pointers to unsigned 32-bit integers (get). */
enum {
    CAMERA_VENC_BITRATE = 0,
    CAMERA_VENC_KEYFRAME_INTERVAL = 1,
    CAMERA_VENC_PROFILE = 4,
    CAMERA_VENC_LEVEL = 5,
    CAMERA_VENC_RATE_CONTROL = 7,
};

/* Status values given to the status callback. The frame statistics report
 * (19) comes several times a second while recording; its extra value is the
 * number of whole seconds recorded. */
typedef enum {
    CAMERA_STATUS_VIEWFINDER_STARTED = 1,
    CAMERA_STATUS_VIEWFINDER_STOPPED = 2,
    CAMERA_STATUS_VIDEO_STARTED = 3,
    CAMERA_STATUS_VIDEO_STOPPED = 4,
    CAMERA_STATUS_RECORDING_ERROR = 5,
    CAMERA_STATUS_FRAME_STATS = 19,
} camera_devstatus_t;

typedef struct {
    uint32_t width;
    uint32_t height;
} camera_res_t;

typedef struct camera_buffer camera_buffer_t;
typedef void (*camera_frame_callback_t)(camera_handle_t, camera_buffer_t*, void*);
typedef void (*camera_status_callback_t)(camera_handle_t, camera_devstatus_t, uint16_t, void*);

int camera_open(camera_unit_t unit, uint32_t mode, camera_handle_t* handle);
int camera_close(camera_handle_t handle);

/* With no array: *count = the number of sizes. With an array of array_size
 * entries: fills up to array_size and sets *count to the number delivered. */
int camera_get_video_output_resolutions(camera_handle_t handle, camera_res_t* array, uint32_t array_size,
                                        uint32_t* count);

int camera_set_vf_mode(camera_handle_t handle, int mode);
int camera_private_set_vf_property(camera_handle_t handle, ...);
int camera_start_viewfinder(camera_handle_t handle, camera_frame_callback_t frame_cb,
                            camera_status_callback_t status_cb, void* arg);
int camera_stop_viewfinder(camera_handle_t handle);

int _camera_set_video_property(camera_handle_t handle, ...);
int camera_private_set_videoencoder_parameter(camera_handle_t handle, ...);
int camera_private_get_videoencoder_parameter(camera_handle_t handle, ...);

/* Starts recording into `filename` (created or truncated). Needs a running viewfinder. */
int camera_start_video(camera_handle_t handle, const char* filename, camera_frame_callback_t frame_cb,
                       camera_status_callback_t status_cb, void* arg);
/* Ends the recording; the file then holds the whole fixture. */
int camera_stop_video(camera_handle_t handle);

#ifdef __cplusplus
}
#endif

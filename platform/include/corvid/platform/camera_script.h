#pragma once
// How the camera stand-ins behave, so tests can drive every path of a capture.
// Both the camera library (prefix CORVID_CAMAPI) and the toolkit's camera
// control (prefix CORVID_CAMERA) read it from the environment on each call:
//
//   <prefix>_UNITS        units that can be opened: "front,rear" (default both)
//   <prefix>_RESOLUTIONS  video sizes offered, "WxH,WxH" (default
//                         "640x480,352x352,288x288"; 0 or negative sides are
//                         passed on as given)
//   <prefix>_FAIL         steps that fail, comma separated (names of the
//                         calls, see the two stand-ins)
//   CORVID_CAMERA_FIXTURE     the MP4 that every recording copies; unset, a
//                             recording is an MP4 the stand-in writes itself
//                             (moov first, of the size applied, then mdat)
//   CORVID_CAMERA_BYTE_RATE   bytes per second the file grows by (default 400000)
//   CORVID_CAMERA_FILE_SIZE   the exact size of a finished self-written file
//   CORVID_CAMERA_NAME_FORM   how the control names the stopped file:
//                             "path" (default), "url" or "bare" (name only)

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

namespace corvid::platform {

struct CameraScript {
    QStringList units;
    QList<QSize> resolutions;
    QStringList failSteps;
    QString fixture;
    qint64 bytesPerSecond = 400000;
    QString nameForm;
    qint64 fileSize = 0;  // 0: as long as the recording ran

    bool fails(const QString& step) const { return failSteps.contains(step); }
};

CameraScript cameraScript(const char* prefix);

}  // namespace corvid::platform

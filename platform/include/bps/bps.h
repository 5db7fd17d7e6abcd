#pragma once
// Platform services start-up. Nothing to set up here; the calls keep the
// service's start-up and shutdown sequence intact.

#ifdef __cplusplus
extern "C" {
#endif

#define BPS_SUCCESS 0
#define BPS_FAILURE (-1)

int bps_initialize(void);
void bps_shutdown(void);

#ifdef __cplusplus
}
#endif

/*
 * Maps a dispatch route to its name, built from the same route list as the Route enum.
 */
#include "topic_hooks.h"

const char* route_name(Route r) {
    static const char* const kNames[] = {
#define CORVID_ROUTE_NAME(name) #name,
        CORVID_DISPATCH_ROUTES(CORVID_ROUTE_NAME)
#undef CORVID_ROUTE_NAME
    };
    std::size_t i = static_cast<std::size_t>(r);
    return i < kRouteCount ? kNames[i] : "?";
}

#pragma once
// Names the service shares with the platform and the interface: its invocation actions, the
// keys of its Hub entries and the interface's invocation target.
namespace corvid::service {

constexpr const char *kActionStart = "com.nimbo.corvid.service.START";
constexpr const char *kActionStop = "com.nimbo.corvid.service.STOP";
constexpr const char *kActionSystemStarted = "bb.action.system.STARTED";
constexpr const char *kSummaryKey = "nimbo_hub_summary";
constexpr const char *kCallKey = "nimbo_hub_call";
constexpr const char *kInterfaceTarget = "com.nimbo.corvid";

}  // namespace corvid::service

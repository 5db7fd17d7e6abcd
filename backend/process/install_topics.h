// The list of the topics the backend runs: the one place that knows every topic
// (backend/topics/ and memtest) and installs each one's handlers into TopicHooks.
// It sits above the topics; the topics themselves see only topic_hooks.h.
#pragma once

struct TopicHooks;

// Fills `hooks` with every built subsystem's handlers.
void install_topic_hooks(TopicHooks& hooks);

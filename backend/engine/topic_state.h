// What a topic's functions hold of the engine state: TopicState<Own...> has a member of the
// same name for every part of EngineState, a non-const reference for the parts the topic
// owns and a const reference for every other part. A topic's functions take their topic's
// view (the history's take HistoryView, TopicState<HistoryState>), so a write into another
// topic's part (an assignment, a changing call, a reference or pointer bound to it, a helper
// that takes it by non-const reference) does not build; tests/backend/build_fails/ holds
// that. docs/ARCHITECTURE.md lists the owners.
//
// Another topic asks the owner through the owner's functions, which take the asking topic's
// view as an EngineView (TopicState<>, which writes nothing) and open the owner's own part
// with the owner's WriteKey: only the owner's .cpp file completes its key, so only the
// owner's functions can open its part.
//
// The hooks, the host and tests hand a topic the whole EngineState, which converts to any
// view; a topic never holds the EngineState itself.
#pragma once

#include <type_traits>

#include "engine_state.h"

// The key that opens a part of the engine state for writing: declared for every part here,
// completed (template <> struct WriteKey<Part> {};) only in the .cpp file of its owner.
template <class Part>
struct WriteKey;

template <class... Own>
class TopicState {
    template <class Part, class... Set>
    static constexpr bool kIn = (std::is_same_v<Part, Set> || ...);
    template <class Part>
    using Ref = std::conditional_t<kIn<Part, Own...>, Part&, const Part&>;
    template <class... Other>
    static constexpr bool kWritesAll = (kIn<Own, Other...> && ...);

public:
    // The whole engine state, from the hooks, the host or a test. The conversions are implicit
    // on purpose: a handler takes its view straight from the hooks' engine state, and a view
    // goes to any function that takes less.
    TopicState(EngineState& st) : TopicState(&st) {}

    // A view that writes no more than `other` does (EngineView from any view).
    template <class... Other, class = std::enable_if_t<kWritesAll<Other...>>>
    TopicState(const TopicState<Other...>& other) : TopicState(other.engine_) {}

    // The owner's view, opened from an asking topic's view with the owner's keys.
    template <bool kOpens = (sizeof...(Own) > 0), class = std::enable_if_t<kOpens>>
    TopicState(const TopicState<>& asking, const WriteKey<Own>&...) : TopicState(asking.engine_) {}

    // The whole state, read-only, for a function that reads any part of it.
    operator const EngineState&() const { return *engine_; }

    Ref<HostBinding> host;
    Ref<StartupSettings> settings;
    Ref<OutputChannels> output;
    Ref<CommandInput> input;
    Ref<AuthFlow> auth;
    Ref<ChatListState> chats;
    Ref<HistoryState> history;
    Ref<ChatNotifyCache> notify;
    Ref<HubState> hub;
    Ref<SearchState> search;
    Ref<Downloads> downloads;
    Ref<ProxyState> proxies;
    Ref<CallState> calls;
    Ref<UserCache> users;
    Ref<ServiceTexts> texts;

private:
    template <class...>
    friend class TopicState;

    explicit TopicState(EngineState* st)
        : host(st->host),
          settings(st->settings),
          output(st->output),
          input(st->input),
          auth(st->auth),
          chats(st->chats),
          history(st->history),
          notify(st->notify),
          hub(st->hub),
          search(st->search),
          downloads(st->downloads),
          proxies(st->proxies),
          calls(st->calls),
          users(st->users),
          texts(st->texts),
          engine_(st) {}

    EngineState* engine_;
};

// The view of a topic that owns no part, and what an owner's function for other topics takes.
using EngineView = TopicState<>;

// The host's function for the topics: the loop ends after the pass that runs now (ZUVov's
// closed state).
void end_loop_after_this_pass(EngineView asking);

// A pointer to another topic's part is a pointer to const: the search may read the user
// cache through one, not take one that writes.
#include "search.h"

std::size_t users_known(SearchView st) {
#ifdef CORVID_BUILD_FAILS_CONTROL
    const UserCache* users = &st.users;
#else
    // the build fails on the next line
    UserCache* users = &st.users;
#endif
    return users->users.size();
}

/*
 * Checks the per-directory service token file. A first load_or_create_service_token call creates a
 * token, and later calls read back that same token. A damaged file gives an error and is left as
 * it was. Two processes racing on an empty directory end up agreeing on one token. In the damaged
 * cases the result has an empty token and a non-empty error, and service_tokens_equal compares two
 * token texts.
 */
#include "common/service_token.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

// Keeps only the permission bits (mask 0777) so the result compares directly with 0600; a failed
// stat gives 0, which never equals 0600, so a missing file fails the mode checks.
mode_t file_mode(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(ServiceToken, CreatedPrivateRandomAndStable) {
    TempDir a, b;
    auto first = corvid::load_or_create_service_token(a.path());
    ASSERT_TRUE(first.error.empty()) << first.error;
    EXPECT_TRUE(corvid::is_service_token_text(first.token));
    EXPECT_EQ(file_mode(a.file("service.token")), 0600u);
    // The file must hold the token followed by one line feed and nothing else.
    EXPECT_EQ(a.read("service.token"), first.token + "\n");
    // A second load from the same directory must reuse the stored token, while a separate
    // directory gets a different one.
    EXPECT_EQ(corvid::load_or_create_service_token(a.path()).token, first.token);
    EXPECT_NE(corvid::load_or_create_service_token(b.path()).token, first.token);
}

TEST(ServiceToken, ExistingFileWithWideModeIsNarrowed) {
    TempDir dir;
    // 32 'a' characters are accepted, while 32 'G' characters below are refused, so the check
    // looks at the characters as well as the length.
    const std::string token(32, 'a');
    dir.write("service.token", token + "\n");
    ::chmod(dir.file("service.token").c_str(), 0666);
    auto result = corvid::load_or_create_service_token(dir.path());
    EXPECT_EQ(result.token, token);
    EXPECT_EQ(file_mode(dir.file("service.token")), 0600u);
}

TEST(ServiceToken, DamagedFileIsAnErrorAndKept) {
    // Empty, too short, 32 characters outside the accepted set, and one character too long: each
    // must be refused, and the file must stay as it was rather than be replaced by a new token.
    for (std::string content : {std::string(""), std::string("short"), std::string(32, 'G'), std::string(33, 'a')}) {
        TempDir dir;
        dir.write("service.token", content);
        auto result = corvid::load_or_create_service_token(dir.path());
        EXPECT_TRUE(result.token.empty()) << content;
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(dir.read("service.token"), content);
    }
}

TEST(ServiceToken, TwoProgramsRacingAgreeOnOneToken) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child calls the loader at the same time as the parent, sends its token back through the
    // pipe, and leaves with _exit, which skips atexit handlers and static destructors.
    pid_t child = ::fork();
    if (child == 0) {
        auto r = corvid::load_or_create_service_token(dir.path());
        ssize_t ignored = ::write(fds[1], r.token.data(), r.token.size());
        (void)ignored;
        ::_exit(0);
    }
    auto mine = corvid::load_or_create_service_token(dir.path());
    char buf[64] = {};
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    // Reading exactly 32 bytes shows the child got a token; the child, the parent and the file
    // must all agree on it.
    ASSERT_EQ(n, 32);
    EXPECT_EQ(std::string(buf, 32), mine.token);
    EXPECT_EQ(dir.read("service.token"), mine.token + "\n");
}

TEST(ServiceToken, Comparison) {
    EXPECT_TRUE(corvid::service_tokens_equal("abc", "abc"));
    EXPECT_FALSE(corvid::service_tokens_equal("abc", "abd"));
    EXPECT_FALSE(corvid::service_tokens_equal("abc", "abcd"));
    EXPECT_FALSE(corvid::service_tokens_equal("", "a"));
}

}  // namespace

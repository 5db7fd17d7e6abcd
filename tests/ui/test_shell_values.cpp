// Value helpers of the interface shell: the LRU cache, settings files and environment lists,
// row values, command lines, held login lines, status lines and service datagrams.
#include "app/auth_command_queue.h"
#include "app/command_line.h"
#include "ui_kit/env_list.h"
#include "ui_kit/log_line.h"
#include "ui_kit/lru_cache.h"
#include "app/service_datagram.h"
#include "app/status_lines.h"
#include "ui_kit/value_maps.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <list>

namespace {

// ---- Log lines ---------------------------------------------------------------------------

struct LogLineCase {
    // Each case pairs the text handed to complete_log_line with the exact text it must return.
    const char *given;
    const char *stored;
};

// Whatever a caller hands over becomes exactly one line with one line feed at its end.
TEST(LogLine, EveryEntryIsOneLineWithOneLineFeed) {
    // Line breaks at the end are dropped and one line feed is added, while each carriage return or
    // line feed inside the text turns into a space. So "a\r\nb\n" loses its final "\n" and becomes
    // "a  b\n" with two spaces, and the empty string becomes "\n".
    const LogLineCase cases[] = {
        {"ui: files cache", "ui: files cache\n"},
        {"ui: files cache\n", "ui: files cache\n"},
        {"ui: files cache\n\n", "ui: files cache\n"},
        {"ui: files cache\r\n", "ui: files cache\n"},
        {"ui: name=a\nb", "ui: name=a b\n"},
        {"ui: name=a\r\nb\n", "ui: name=a  b\n"},
        {"", "\n"},
        {"\n", "\n"},
    };
    for (const LogLineCase &c : cases)
        EXPECT_EQ(complete_log_line(QString::fromUtf8(c.given)), QString::fromUtf8(c.stored)) << c.given;
}

// ---- LRU cache -------------------------------------------------------------------------

struct LruStep {
    // The steps run in order on one cache. For 't' the key field carries the new capacity; 'x' and
    // 'p' ignore it.
    char op;  // 'i' insert, 'v' value, 'c' contains, 'r' remove, 't' trim to capacity `key`, 'x' clear,
              // 'p' repack
    qint64 key;
};
// One table row: a fresh cache gets this capacity, runs the steps, and must end with exactly these
// keys in this order.
struct LruCase {
    const char *name;
    // Zero or a negative value means no bound: the "unbounded" rows insert three keys and keep all
    // three.
    int capacity;
    std::vector<LruStep> steps;
    std::list<qint64> keysAfter;  // most recent first
};

class LruCases : public ::testing::TestWithParam<LruCase> {};

// Each row is compared through keysByRecency and size, so both the order and the count of kept
// entries are checked.
TEST_P(LruCases, KeepsTheMostRecentlyUsed) {
    const LruCase &c = GetParam();
    LruCache<qint64, QString> cache;
    // Capacity is a plain field. Changing it evicts nothing by itself; only trim or a later insert
    // acts on it, which is why 't' calls trim.
    cache.capacity = c.capacity;
    for (const LruStep &step : c.steps) {
        switch (step.op) {
            case 'i':
                cache.insert(step.key, QString::number(step.key));
                break;
            case 'v':
                // A present key must return its own number and an absent one a default QString. A
                // read of a present key counts as a use ("a read protects"), and a read of an
                // absent key leaves the order as it was.
                EXPECT_EQ(cache.value(step.key), cache.contains(step.key) ? QString::number(step.key) : QString());
                break;
            case 'c':
                // The result is ignored. The row only shows that contains does not move a key
                // forward, so key 1 is still evicted by the next insert.
                cache.contains(step.key);
                break;
            case 'r':
                cache.remove(step.key);
                break;
            case 't':
                // Example "lower capacity then trim": keys 1 to 4 under capacity 5, capacity set
                // to 2, trim drops the two oldest and leaves {4, 3}.
                cache.capacity = static_cast<int>(step.key);
                cache.trim();
                break;
            case 'x':
                // clear empties the map but keeps capacity 2, so inserting 3, 4 and 5 afterwards
                // evicts 3.
                cache.clear();
                break;
            case 'p':
                // repack rebuilds every value through the given function while keeping the recency
                // order. This lambda makes a new string with its own buffer.
                cache.repack([](const QString &v) { return QString(v.constData(), v.size()); });
                break;
        }
    }
    EXPECT_EQ(cache.keysByRecency(), c.keysAfter) << c.name;
    EXPECT_EQ(cache.size(), static_cast<int>(c.keysAfter.size()));
}

// Trace of "a read protects": with capacity 2, inserting 1 and 2 gives {2, 1}; reading 1 gives {1,
// 2}; inserting 3 evicts 2 and leaves {3, 1}. Re-inserting a present key when full only moves it
// to the front.
INSTANTIATE_TEST_SUITE_P(
    Table, LruCases,
    ::testing::Values(
        LruCase{"unbounded never evicts", 0, {{'i', 1}, {'i', 2}, {'i', 3}, {'t', 0}}, {3, 2, 1}},
        LruCase{"negative capacity is unbounded", -5, {{'i', 1}, {'i', 2}, {'i', 3}}, {3, 2, 1}},
        LruCase{"oldest goes first", 2, {{'i', 1}, {'i', 2}, {'i', 3}}, {3, 2}},
        LruCase{"a read protects", 2, {{'i', 1}, {'i', 2}, {'v', 1}, {'i', 3}}, {3, 1}},
        LruCase{"contains does not protect", 2, {{'i', 1}, {'i', 2}, {'c', 1}, {'i', 3}}, {3, 2}},
        LruCase{"update when full evicts nothing", 2, {{'i', 1}, {'i', 2}, {'i', 1}}, {1, 2}},
        LruCase{"absent read changes nothing", 2, {{'i', 1}, {'i', 2}, {'v', 9}}, {2, 1}},
        LruCase{"lower capacity then trim", 5, {{'i', 1}, {'i', 2}, {'i', 3}, {'i', 4}, {'t', 2}}, {4, 3}},
        LruCase{"remove and re-insert", 3, {{'i', 1}, {'i', 2}, {'r', 1}, {'r', 7}, {'i', 1}}, {1, 2}},
        LruCase{"clear keeps capacity", 2, {{'i', 1}, {'i', 2}, {'x', 0}, {'i', 3}, {'i', 4}, {'i', 5}}, {5, 4}},
        LruCase{"repack keeps the order", 3, {{'i', 1}, {'i', 2}, {'i', 3}, {'v', 1}, {'p', 0}}, {1, 3, 2}},
        LruCase{"repacked oldest goes first", 3, {{'i', 1}, {'i', 2}, {'i', 3}, {'p', 0}, {'i', 4}}, {4, 3, 2}},
        LruCase{"repacked read protects", 3, {{'i', 1}, {'i', 2}, {'i', 3}, {'p', 0}, {'v', 1}, {'i', 4}}, {4, 1, 3}},
        LruCase{"repacked remove", 3, {{'i', 1}, {'i', 2}, {'p', 0}, {'r', 2}, {'i', 3}, {'v', 1}}, {1, 3}},
        LruCase{"repack of an empty map", 2, {{'p', 0}, {'i', 1}}, {1}}));

// The repacked values are the copies `repack` made, not the strings held before.
TEST(LruCache, RepackStoresTheCopies) {
    LruCache<qint64, QString> cache;
    cache.insert(1, QStringLiteral("/data/files/photo one.jpg"));
    cache.insert(2, QStringLiteral("/data/files/photo two.jpg"));
    const QString before = cache.value(1);
    // The lambda builds each string from its raw characters, so the stored value gets a buffer of
    // its own.
    cache.repack([](const QString &v) { return QString(v.constData(), v.size()); });
    EXPECT_EQ(cache.value(1), before);
    // Equal text but a different data pointer shows that the map holds the copy the lambda made.
    EXPECT_NE(cache.value(1).constData(), before.constData());
    EXPECT_EQ(cache.value(2), QStringLiteral("/data/files/photo two.jpg"));
}

TEST(LruCache, IntValuesDefaultToZero) {
    // A capacity of 1 makes the second insert evict the first key.
    LruCache<qint64, int> cache;
    cache.capacity = 1;
    cache.insert(5, 7);
    EXPECT_EQ(cache.value(5), 7);
    // An absent key gives a value-initialised int, which is zero.
    EXPECT_EQ(cache.value(6), 0);
    cache.insert(6, 8);
    EXPECT_FALSE(cache.contains(5));
}

// ---- Settings files and environment lists -------------------------------------------------

TEST(EnvList, SettingsFileLines) {
    TempDir dir;
    // The file shows the parsing rules. Spaces around key and value are trimmed, and only the
    // first '=' splits a line. Quotes stay. An empty value is kept. Lines with no key, with no
    // '=', or starting with '#' after spaces are skipped. Keys are case-sensitive, and a trailing
    // carriage return is removed.
    dir.write("s.env",
              "  KEY = value  \n"
              "EQ=a=b\n"
              "QUOTED=\"x y\"\n"
              "EMPTY=\n"
              "=nokey\n"
              "no assignment\n"
              "   # C=comment\n"
              "TWICE=1\n"
              "Key=case\n"
              "TWICE=2\r\n");
    // Entries already in the list stay in front; loaded ones are appended after them.
    QStringList env{"FIRST=1"};
    load_env_file(env, QString::fromStdString(dir.file("s.env")));
    // The later "TWICE=2" replaces "TWICE=1" where that line stood, so it comes before "Key=case",
    // which was read after it.
    EXPECT_EQ(env, (QStringList{"FIRST=1", "KEY=value", "EQ=a=b", "QUOTED=\"x y\"", "EMPTY=", "TWICE=2", "Key=case"}));
    EXPECT_EQ(get_env_value(env, "EQ"), "a=b");
    EXPECT_TRUE(get_env_value(env, "EMPTY").isEmpty());
    // The commented-out assignment never enters the list, so its key looks absent.
    EXPECT_TRUE(get_env_value(env, "C").isEmpty());
}

TEST(EnvList, MissingFileChangesNothing) {
    QStringList env{"A=1"};
    // A file that cannot be read leaves the list as it was, and nothing is reported.
    load_env_file(env, "/nonexistent/dir/x.env");
    EXPECT_EQ(env, QStringList{"A=1"});
}

TEST(EnvList, LookupNeedsTheWholeKey) {
    // The lookup matches the whole key with its case. "TG_API_ID_X" and "tg_api_id" are passed
    // over, and a prefix like "TG_API" finds nothing.
    const QStringList env{"TG_API_ID_X=9", "tg_api_id=8", "TG_API_ID=7"};
    EXPECT_EQ(get_env_value(env, "TG_API_ID"), "7");
    EXPECT_EQ(get_env_value(env, "TG_API"), "");
}

TEST(EnvList, UpsertReplacesFirstInPlaceOrAppends) {
    // Only the first "A" is rewritten, in its place; the later "A=3" stays, and an absent key is
    // appended at the end.
    QStringList env{"A=1", "B=2", "A=3"};
    upsert_env(env, "A", "x");
    upsert_env(env, "C", "y");
    EXPECT_EQ(env, (QStringList{"A=x", "B=2", "A=3", "C=y"}));
}

TEST(EnvList, SharedSettingsCannotSetPathsOrLoaderVariables) {
    TempDir dir;
    dir.write("tg_api.env",
              "TG_API_ID=42\nLD_PRELOAD=/tmp/evil.so\nLD_LIBRARY_PATH=/tmp\nBACKEND_EVENTS_FILE=/tmp/x\n"
              "ZUVOV_DB_DIR=/tmp/db\nTG_API_HASH=abc\nUI_DEBUG=1\n");
    QStringList env{"LD_LIBRARY_PATH=/app", "ZUVOV_DB_DIR=/data/zuvov-db"};
    QStringList refused;
    // The predicate decides each key. Refused names are gathered in file order, and the list keeps
    // its earlier values for them.
    load_env_file(env, QString::fromStdString(dir.file("tg_api.env")), settings_key_allowed_for_backend, &refused);
    EXPECT_EQ(get_env_value(env, "LD_LIBRARY_PATH"), "/app");
    EXPECT_EQ(get_env_value(env, "ZUVOV_DB_DIR"), "/data/zuvov-db");
    EXPECT_EQ(get_env_value(env, "TG_API_ID"), "42");
    EXPECT_EQ(get_env_value(env, "TG_API_HASH"), "abc");
    EXPECT_TRUE(get_env_value(env, "LD_PRELOAD").isEmpty());
    // The interface's own switch in the shared file is taken, not reported as refused.
    EXPECT_EQ(get_env_value(env, "UI_DEBUG"), "1");
    // TG_API_ID, TG_API_HASH and UI_DEBUG pass the predicate; the four loader and path keys are
    // refused.
    EXPECT_EQ(refused, (QStringList{"LD_PRELOAD", "LD_LIBRARY_PATH", "BACKEND_EVENTS_FILE", "ZUVOV_DB_DIR"}));
}

TEST(EnvList, Truthy) {
    // Surrounding spaces are trimmed and case is ignored, but only the four words count as true.
    for (const char *yes : {"1", "true", "yes", "on", " YeS ", "TRUE", "On"}) EXPECT_TRUE(env_truthy(yes)) << yes;
    // Other numbers, abbreviations and inner spaces ("1 1") all count as false.
    for (const char *no : {"0", "2", "no", "", "off", "y", "truthy", "1 1"}) EXPECT_FALSE(env_truthy(no)) << no;
}

// ---- Row values ------------------------------------------------------------------------

TEST(ValueMaps, ReadersNeverFail) {
    // rowInt parses the full signed 64-bit range from text and gives 0 for partly numeric or
    // absent values. rowBool accepts only the exact lowercase "true", so "True" is false.
    const QVariantMap row{{"id", "9221294780217032704"}, {"bad", "12x"}, {"flag", "true"}, {"f2", "True"}};
    EXPECT_EQ(rowInt(row, "id"), Q_INT64_C(9221294780217032704));
    EXPECT_EQ(rowInt(row, "bad"), 0);
    EXPECT_EQ(rowInt(row, "missing"), 0);
    EXPECT_TRUE(rowBool(row, "flag"));
    EXPECT_FALSE(rowBool(row, "f2"));
    EXPECT_FALSE(rowBool(row, "missing"));
}

TEST(ValueMaps, EventMembersByKind) {
    // The members hold different variant kinds, so each reader must convert between them.
    const QVariantMap event{{"chat_id", qlonglong(-1001234567890)},
                            {"big", qlonglong(9221294780217032704LL)},
                            {"text_id", "77"},
                            {"flag", true},
                            {"dbl", 7000000000.0},
                            {"huge_code", qlonglong(1) << 40}};
    EXPECT_EQ(valueInt64(event, "chat_id"), Q_INT64_C(-1001234567890));
    // valueText writes integers in decimal, booleans as "true", and the double 7e9 without an
    // exponent. valueInt64 also parses numeric text.
    EXPECT_EQ(valueText(event, "big"), "9221294780217032704");
    EXPECT_EQ(valueInt64(event, "text_id"), 77);
    EXPECT_EQ(valueText(event, "flag"), "true");
    EXPECT_EQ(valueText(event, "dbl"), "7000000000");
    // 1 << 40 does not fit in 32 bits, so valueInt32 gives 0 rather than a cut-off value.
    EXPECT_EQ(valueInt32(event, "huge_code"), 0);
    EXPECT_EQ(valueInt64(event, "missing"), 0);
    EXPECT_EQ(valueText(event, "missing"), "");
}

TEST(ValueMaps, MergeReportsOnlyRealChanges) {
    // mergeIntoRow reports true only when the patch changes a value or adds a key. Keys missing
    // from the patch stay in the row.
    QVariantMap row{{"id", "5"}, {"title", "A"}, {"unread_count", "2"}};
    EXPECT_FALSE(mergeIntoRow(row, {{"id", "5"}, {"title", "A"}}));
    EXPECT_TRUE(mergeIntoRow(row, {{"id", "5"}, {"unread_count", "3"}}));
    EXPECT_EQ(row, (QVariantMap{{"id", "5"}, {"title", "A"}, {"unread_count", "3"}}));
    EXPECT_TRUE(mergeIntoRow(row, {{"last_text", "hi"}}));
    EXPECT_EQ(row.size(), 4);
}

// ---- Command lines -----------------------------------------------------------------------

TEST(CommandLine, ControlCharactersAreRefused) {
    struct Case {
        QString line;
        bool refused;
    };
    // Line feed, carriage return, tab, NUL, DEL, the C1 character 0x85 and the line separator
    // 0x2028 all refuse a line. Plain command words and base64 pass.
    const Case cases[] = {
        {"resolve durov", false},
        {"send64 1 aGVsbG8=", false},
        {QString::fromUtf8("react 1 2 \xF0\x9F\x91\x8D"), false},
        {"resolve x\ndelete_chat 123", true},
        {"resolve x\rdelete_chat 123", true},
        {"a\tb", true},
        {QString("a") + QChar(0) + "b", true},
        {QString("a") + QChar(0x7F), true},
        {QString("a") + QChar(0x85) + "b", true},
        {QString("a") + QChar(0x2028) + "b", true},
    };
    for (const Case &c : cases) EXPECT_EQ(command_line_has_control_char(c.line), c.refused) << c.line.toStdString();
}

TEST(CommandLine, LoginSecretsAreNotLogged) {
    // For the login words, all text after the word and its space is replaced by its character
    // count: "+15550100" has 9. The word alone is logged as it is.
    EXPECT_EQ(loggable_command_line("code 12345"), "code <hidden 5 chars>");
    EXPECT_EQ(loggable_command_line("password hunter2"), "password <hidden 7 chars>");
    EXPECT_EQ(loggable_command_line("phone +15550100"), "phone <hidden 9 chars>");
    EXPECT_EQ(loggable_command_line("resend"), "resend");
    EXPECT_EQ(loggable_command_line("code"), "code");
    // A line break in the arguments hides everything after the word, even for a word that is not a
    // login step: "1\nquit" counts 6 characters.
    EXPECT_EQ(loggable_command_line("password q\nz"), "password <hidden 3 chars>");
    EXPECT_EQ(loggable_command_line("delete_chat 1\nquit"), "delete_chat <hidden 6 chars>");
    EXPECT_EQ(loggable_command_line("chats 60"), "chats 60");
    // The second argument caps the length of the logged text: 300 characters come out as 240.
    EXPECT_EQ(loggable_command_line(QString(300, 'x'), 240).size(), 240);
}

// Every row of the command catalog, with a word for each of its parameters: the login steps
// and the secrets the catalog names stay out of the log, and every other line is logged as
// it stands.
TEST(CommandLine, EveryLoginStepAndSecretOfTheCatalogIsHidden) {
    const QString secret = QStringLiteral("ee0123456789abcdef0123456789abcdef");
    // Each catalog row gets a generated line, so a new row is checked without changing this test.
    for (const corvid::CommandRow &row : corvid::kCommandRows) {
        const QString word = QString::fromLatin1(row.word.data(), int(row.word.size()));
        const bool loginStep = row.gate == corvid::CommandGate::Login;
        // is_login_command_word must agree exactly with the rows gated as login steps.
        EXPECT_EQ(is_login_command_word(word), loginStep) << qPrintable(word);

        const corvid::CommandGrammar grammar = corvid::read_command_grammar(row.word, row.grammar);
        ASSERT_TRUE(grammar.ok) << qPrintable(word);
        QStringList args;
        int secretAt = -1;
        // One argument is made per parameter, in grammar order, and secretAt records which
        // argument is the secret. A list parameter adds two words as one argument.
        for (const corvid::CommandParam &p : grammar.params) {
            const QString name = QString::fromLatin1(p.name.data(), int(p.name.size()));
            if (name == QLatin1String("secret")) {
                secretAt = args.size();
                args << secret;
            } else if (p.kind == corvid::ParamKind::Pick) {
                // The first alternative of a pick name: "self|all" gives "self".
                args << name.section(QLatin1Char('|'), 0, 0);
            } else if (p.list) {
                args << QStringLiteral("21 22");
            } else if (corvid::is_number_kind(p.kind)) {
                args << QString::number(10 + args.size());
            } else if (p.kind == corvid::ParamKind::Base64) {
                args << QStringLiteral("aGk=");
            } else {
                args << (loginStep ? secret : QStringLiteral("value%1").arg(args.size()));
            }
        }
        const QString line = args.isEmpty() ? word : word + QLatin1Char(' ') + args.join(QLatin1Char(' '));
        const std::string logged = loggable_command_line(line).toStdString();
        if (loginStep) {
            // The count is the line's length minus the word and its space: "code 12345" gives 10 -
            // 4 - 1 = 5.
            const QString hidden = QStringLiteral(" <hidden %1 chars>").arg(line.size() - word.size() - 1);
            EXPECT_EQ(logged, (args.isEmpty() ? word : word + hidden).toStdString());
        } else if (secretAt >= 0) {
            EXPECT_EQ(logged.find(secret.toStdString()), std::string::npos) << logged;
            // When a secret is present, the words before it are logged and the rest becomes "
            // <hidden>" with no count.
            const QStringList shown = QStringList(word) + args.mid(0, secretAt);
            EXPECT_EQ(logged, (shown.join(QLatin1Char(' ')) + QStringLiteral(" <hidden>")).toStdString());
        } else {
            EXPECT_EQ(logged, line.toStdString());
        }
    }
}

// Where the argument a grammar names "secret" stands in a line of so many words: the words
// before it that may be logged, 0 when every argument is hidden, -1 when there is no secret.
TEST(CommandLine, TheSecretIsFoundWhereverTheGrammarPutsIt) {
    struct Case {
        const char *grammar;
        int words;
        int shown;
    };
    // Traces: "<server:tok> <secret:tok>" with 2 words shows 1 word, but with 1 word shows 0. With
    // "[seq:pos]", 4 or 5 words count the optional parameter as given and show 3, while 3 words
    // show 0. A grammar without a secret gives -1.
    const Case cases[] = {
        {"<a:id> <b:tok>", 2, -1},
        {"<secret:tok>", 1, 0},
        {"<server:tok> <secret:tok>", 2, 1},
        {"<server:tok> <secret:tok>", 1, 0},  // no word for the secret
        {"<secret:tok> <port:int>", 2, 0},
        {"[seq:pos] <server:tok> <port:int> <secret:tok>", 4, 3},
        {"[seq:pos] <server:tok> <port:int> <secret:tok>", 5, 3},  // the last one takes the rest
        {"[seq:pos] <server:tok> <port:int> <secret:tok>", 3, 0},  // no seq: every word hidden
        {"[seq:pos] <server:tok> <port:int> <secret:tok>", 0, 0},
        {"[seq:pos] <secret:tok> <port:int>", 3, 1},
        {"[seq:pos] <secret:tok> <port:int>", 2, 0},  // the secret is the first word
        {"<chat_id:id> <self|all:pick> <secret:tok>", 3, 0},
        {"<chat_id:id> [n:int] [secret:tok]", 3, 0},
        {"<chat_id:id> [n:pos?] <secret:tok>", 3, 0},
    };
    for (const Case &c : cases) {
        // The command word plays no part here, so a placeholder word is used.
        const corvid::CommandGrammar grammar = corvid::read_command_grammar("x", c.grammar);
        ASSERT_TRUE(grammar.ok) << c.grammar;
        EXPECT_EQ(loggable_words_before_secret(grammar, c.words), c.shown) << c.grammar << " / " << c.words;
    }
}

// ---- Held login lines ------------------------------------------------------------------

TEST(AuthCommandQueue, NewestLinePerWordInArrivalOrder) {
    struct Case {
        QStringList sent;
        QStringList held;
    };
    // Only the newest line of each first word is kept, at the place where it arrived: "phone +2"
    // drops "phone +1" and goes last. Words must match whole, so "code" and "codex" are both kept.
    const Case cases[] = {
        {{"code 1", "code 2", "code 3"}, {"code 3"}},
        {{"code 1", "code 2", "code 3", "phone +1"}, {"code 3", "phone +1"}},
        {{"phone +1", "code 1", "password p", "resend", "phone +2"}, {"code 1", "password p", "resend", "phone +2"}},
        {{"resend", "resend"}, {"resend"}},
        {{"code 1", "codex 2"}, {"code 1", "codex 2"}},
    };
    for (const Case &c : cases) {
        AuthCommandQueue queue;
        // lines() only reads the queue, while takeAll returns the same lines and leaves the queue
        // empty.
        for (const QString &line : c.sent) queue.hold(line);
        EXPECT_EQ(queue.lines(), c.held) << c.sent.join('|').toStdString();
        EXPECT_EQ(queue.takeAll(), c.held);
        EXPECT_TRUE(queue.isEmpty());
    }
}

// Lines written to a backend that stopped before its input go back in front of the lines held
// since, unless a newer line of their word is held by now.
TEST(AuthCommandQueue, LinesNoBackendReadGoBackUnlessANewerOneIsHeld) {
    struct Case {
        QStringList taken;
        QStringList heldSince;
        QStringList held;
    };
    // Taken lines go in front of the held ones unless a newer line of their word is held. Example:
    // taken "phone +1" and "code 1", held "code 2", gives "phone +1" then "code 2".
    const Case cases[] = {
        {{"phone +1", "code 1"}, {}, {"phone +1", "code 1"}},
        {{"phone +1", "code 1"}, {"code 2"}, {"phone +1", "code 2"}},
        {{"phone +1"}, {"phone +2", "resend"}, {"phone +2", "resend"}},
        {{}, {"code 2"}, {"code 2"}},
    };
    for (const Case &c : cases) {
        AuthCommandQueue queue;
        // Holding before restore stands for the lines held while the taken ones were with the
        // backend.
        for (const QString &line : c.heldSince) queue.hold(line);
        queue.restore(c.taken);
        EXPECT_EQ(queue.lines(), c.held) << c.taken.join('|').toStdString() << " / "
                                         << c.heldSince.join('|').toStdString();
    }
}

// ---- Status lines ------------------------------------------------------------------------

TEST(StatusLines, OutputLines) {
    struct Case {
        const char *line;
        const char *status;  // nullptr: unchanged
        bool logged;
    };
    // Surrounding spaces are trimmed and prefixes are case-sensitive whole words. A bare
    // "BACKEND_READY" gives no status, while its "client_id" form does. Only FATAL lines are
    // marked to be logged.
    const Case cases[] = {
        {"AUTH_STATE WaitPhoneNumber", "Auth: WaitPhoneNumber", false},
        {"   AUTH_STATE Ready  ", "Auth: Ready", false},
        {"NEED code", "Need: code", false},
        {"ME 42 Alice", "ME 42 Alice", false},
        {"BACKEND_READY client_id=1", "Backend ready", false},
        {"BACKEND_READY", nullptr, false},
        {"FATAL tdlib db locked", "FATAL tdlib db locked", true},
        {"OK chats", nullptr, false},
        {"auth_state Ready", nullptr, false},
        {"AUTH_STAT", nullptr, false},
    };
    for (const Case &c : cases) {
        const auto effect = status_for_output_line(c.line);
        if (!c.status) {
            EXPECT_FALSE(effect.has_value()) << c.line;
            continue;
        }
        ASSERT_TRUE(effect.has_value()) << c.line;
        EXPECT_EQ(effect->statusText, c.status);
        EXPECT_EQ(effect->appendToLog, c.logged);
    }
}

TEST(StatusLines, BackendLogLines) {
    bool backend = false;
    // In backend log lines the "[backend]" prefix and spaces are removed. Here a bare
    // BACKEND_READY gives "Backend ready" and the "client_id" form gives nothing, the reverse of
    // output lines.
    EXPECT_EQ(status_for_backend_log_line("[backend]  BACKEND_READY ", &backend)->statusText, "Backend ready");
    EXPECT_FALSE(status_for_backend_log_line("[backend] BACKEND_READY client_id=1", &backend).has_value());
    // The flag is checked true after a "[backend]" line and false after a "[tdlib:2]" one.
    EXPECT_TRUE(backend);
    EXPECT_EQ(status_for_backend_log_line("[backend] AUTH_STATE Ready", &backend)->statusText, "Auth: Ready");
    EXPECT_FALSE(status_for_backend_log_line("[tdlib:2] AUTH_STATE Ready", &backend).has_value());
    EXPECT_FALSE(backend);
}

TEST(StatusLines, LinesArriveInPieces) {
    QString buffer;
    // take_complete_lines adds the piece to the buffer and returns only the lines ended by a line
    // feed, keeping the rest for the next call.
    EXPECT_TRUE(take_complete_lines(buffer, "AUTH_STA", 100).lines.isEmpty());
    const LineSplit split = take_complete_lines(buffer, "TE Ready\nNEED code\nME", 100);
    EXPECT_EQ(split.lines, (QStringList{"AUTH_STATE Ready", "NEED code"}));
    EXPECT_EQ(buffer, "ME");
}

TEST(StatusLines, EndlessLineIsDroppedNotKept) {
    QString buffer;
    // An unfinished part of 150 characters is over the limit of 100, so it is discarded, its
    // length reported, and the buffer emptied.
    const LineSplit split = take_complete_lines(buffer, QString(150, 'x'), 100);
    EXPECT_EQ(split.droppedChars, 150);
    EXPECT_TRUE(buffer.isEmpty());
}

// ---- Service datagrams ---------------------------------------------------------------

TEST(ServiceDatagram, TheLineIsSealedWithoutTheTokenOrALineFeed) {
    const QByteArray token = "0123456789abcdef0123456789abcdef";
    const corvid::ServiceCommandSeal seal{std::string(32, 'c'), std::string(32, 'a'), 3};
    // The datagram must not carry the token. Opening it with the same token must find it sealed
    // and give back the body and the counter 3.
    const QByteArray datagram = build_service_datagram(token, seal, "state");
    EXPECT_FALSE(datagram.contains(token));
    const corvid::OpenedServiceCommand opened =
        corvid::open_service_command(datagram.toStdString(), token.toStdString());
    ASSERT_EQ(opened.check, corvid::OpenedServiceCommand::Sealed);
    EXPECT_EQ(opened.body, "state");
    EXPECT_EQ(opened.seal.counter, 3u);
}

// Decided before the line waits for a proof, so that every waiting line can be sent.
TEST(ServiceDatagram, LineOverTheLimitIsRefusedWhole) {
    // The body's budget is the datagram limit less the fixed size of the seal.
    const int room = kMaxServiceDatagramBytes - int(corvid::kServiceCommandSealBytes);
    EXPECT_TRUE(service_line_fits(QString(room, 'x')));
    EXPECT_FALSE(service_line_fits(QString(room + 1, 'x')));
    // Characters count by their UTF-8 bytes.
    EXPECT_FALSE(service_line_fits(QString(room / 2 + 1, QChar(0x00E9))));
    // The largest line that fits makes a datagram the loopback carries, whatever its counter.
    const corvid::ServiceCommandSeal seal{std::string(32, 'c'), std::string(32, 'a'), UINT64_MAX};
    EXPECT_EQ(build_service_datagram(QByteArray(32, 'a'), seal, QString(room, 'x')).size(), kMaxServiceDatagramBytes);
}

}  // namespace

/*
 * Parses JSON text into nested QVariant maps, lists, strings, booleans and numbers for
 * JsonDataAccess. Reader walks a cursor over the raw bytes with recursive descent: parseValue
 * looks at the next byte and hands off to the object, array, string, literal or number parser,
 * which advance the same cursor. The first failure message is kept, and loadFromBuffer reports it
 * with the cursor's byte offset. load reads a whole file and passes it through the same path.
 */
#include <bb/data/JsonDataAccess.h>

#include <QFile>
#include <QVariantList>
#include <QVariantMap>

#include <cerrno>
#include <cstdlib>

namespace bb::data {

namespace {

// A small JSON reader of our own: Qt 5.15's QJsonDocument reads every number
// through double, which corrupts 64-bit ids above 2^53. Integers here become
// qlonglong straight from their digits; only fractions, exponents and
// integers outside 64 bits become double.
class Reader {
public:
    // Holds pointers into text without copying it, so the buffer must outlive the Reader.
    explicit Reader(const QByteArray& text) : m_p(text.constData()), m_end(text.constData() + text.size()) {}

    // Only whitespace may follow the one value: "1 2" fails with "text after the JSON value".
    bool parseDocument(QVariant* out) {
        skipSpace();
        if (!parseValue(out, 0)) return false;
        skipSpace();
        if (m_p != m_end) return fail("text after the JSON value");
        return true;
    }

    QString error() const { return m_error; }
    // Byte offset of the cursor from start; after a failure this is where the parse stopped.
    qsizetype offset(const char* start) const { return m_p - start; }

private:
    // Bounds the recursion: each nested object or array adds one level, so 513 nested arrays fail.
    static constexpr int kMaxDepth = 512;

    bool fail(const char* why) {
        if (m_error.isEmpty()) m_error = QString::fromLatin1(why);
        return false;
    }

    // Only the four whitespace characters JSON allows are skipped.
    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r')) ++m_p;
    }

    bool literal(const char* word, QVariant value, QVariant* out) {
        const qsizetype n = qstrlen(word);
        // The whole word must match: "nul" at the end of the text or "tru," fails.
        if (m_end - m_p < n || qstrncmp(m_p, word, n) != 0) return fail("unknown literal");
        m_p += n;
        *out = value;
        return true;
    }

    bool parseValue(QVariant* out, int depth) {
        if (depth > kMaxDepth) return fail("nested too deeply");
        if (m_p >= m_end) return fail("unexpected end of text");
        // Any other first byte goes to parseNumber, which reports a stray character as "value
        // expected".
        switch (*m_p) {
            case '{':
                return parseObject(out, depth);
            case '[':
                return parseArray(out, depth);
            case '"': {
                QString s;
                if (!parseString(&s)) return false;
                *out = s;
                return true;
            }
            case 't':
                return literal("true", true, out);
            case 'f':
                return literal("false", false, out);
            case 'n':
                return literal("null", QVariant(), out);
            default:
                return parseNumber(out);
        }
    }

    // A repeated key keeps its last value, since QVariantMap::insert replaces it. After a comma a
    // key must follow, so {"a":1,} fails with "object key expected".
    bool parseObject(QVariant* out, int depth) {
        ++m_p;
        QVariantMap map;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            *out = map;
            return true;
        }
        for (;;) {
            skipSpace();
            if (m_p >= m_end || *m_p != '"') return fail("object key expected");
            QString key;
            if (!parseString(&key)) return false;
            skipSpace();
            if (m_p >= m_end || *m_p != ':') return fail("':' expected");
            ++m_p;
            skipSpace();
            QVariant value;
            if (!parseValue(&value, depth + 1)) return false;
            map.insert(key, value);
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == '}') {
                ++m_p;
                *out = map;
                return true;
            }
            return fail("',' or '}' expected");
        }
    }

    // After a comma a value must follow: [1,] reaches parseNumber on ']' and fails with "value
    // expected".
    bool parseArray(QVariant* out, int depth) {
        ++m_p;
        QVariantList list;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            *out = list;
            return true;
        }
        for (;;) {
            skipSpace();
            QVariant value;
            if (!parseValue(&value, depth + 1)) return false;
            list.append(value);
            skipSpace();
            if (m_p < m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p < m_end && *m_p == ']') {
                ++m_p;
                *out = list;
                return true;
            }
            return fail("',' or ']' expected");
        }
    }

    // Reads exactly four hex digits in either case; the cursor moves only when all four are valid.
    bool hex4(uint* out) {
        if (m_end - m_p < 4) return fail("short \\u escape");
        uint v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_p[i];
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= uint(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= uint(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= uint(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        m_p += 4;
        *out = v;
        return true;
    }

    // Unescaped bytes are copied as they are and the whole buffer is decoded once as UTF-8 at the
    // end, so multi-byte characters need no handling here.
    bool parseString(QString* out) {
        ++m_p;
        QByteArray utf8;
        for (;;) {
            if (m_p >= m_end) return fail("unterminated string");
            const char c = *m_p++;
            if (c == '"') break;
            // Raw control characters must be escaped; a literal line feed inside a string fails.
            if (uchar(c) < 0x20) return fail("control character in string");
            if (c != '\\') {
                utf8.append(c);
                continue;
            }
            if (m_p >= m_end) return fail("unterminated escape");
            const char e = *m_p++;
            switch (e) {
                case '"':
                    utf8.append('"');
                    break;
                case '\\':
                    utf8.append('\\');
                    break;
                case '/':
                    utf8.append('/');
                    break;
                case 'b':
                    utf8.append('\b');
                    break;
                case 'f':
                    utf8.append('\f');
                    break;
                case 'n':
                    utf8.append('\n');
                    break;
                case 'r':
                    utf8.append('\r');
                    break;
                case 't':
                    utf8.append('\t');
                    break;
                case 'u': {
                    uint code = 0;
                    if (!hex4(&code)) return false;
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        uint low = 0;
                        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') return fail("lone surrogate");
                        m_p += 2;
                        if (!hex4(&low) || low < 0xDC00 || low > 0xDFFF) return fail("lone surrogate");
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (code >= 0xDC00 && code <= 0xDFFF) {
                        return fail("lone surrogate");
                    }
                    const char32_t cp = char32_t(code);
                    // The code point is turned into UTF-8 so that it joins the raw bytes collected
                    // above.
                    utf8.append(QString::fromUcs4(&cp, 1).toUtf8());
                    break;
                }
                default:
                    return fail("unknown escape");
            }
        }
        *out = QString::fromUtf8(utf8);
        return true;
    }

    // Checks the JSON number grammar before converting: an optional minus, digits, then an
    // optional fraction and exponent. Input such as "+1", ".5" or "1." fails.
    bool parseNumber(QVariant* out) {
        const char* start = m_p;
        if (m_p < m_end && *m_p == '-') ++m_p;
        if (m_p >= m_end || *m_p < '0' || *m_p > '9') return fail("value expected");
        // A lone "0" is allowed, but "05" fails.
        if (*m_p == '0' && m_p + 1 < m_end && m_p[1] >= '0' && m_p[1] <= '9') return fail("leading zero");
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
        bool integral = true;
        if (m_p < m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            if (m_p >= m_end || *m_p < '0' || *m_p > '9') return fail("digit expected after '.'");
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
            if (m_p >= m_end || *m_p < '0' || *m_p > '9') return fail("digit expected in exponent");
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
        }
        // A copy ending in a terminator, which strtoll needs.
        const QByteArray digits(start, int(m_p - start));
        // Integers stay exact: "9007199254740993" becomes that qlonglong. "9223372036854775808"
        // overflows, strtoll sets errno, and the value falls through to double.
        if (integral) {
            errno = 0;
            char* end = nullptr;
            const long long v = std::strtoll(digits.constData(), &end, 10);
            if (errno == 0 && end == digits.constData() + digits.size()) {
                *out = QVariant(qlonglong(v));
                return true;
            }
        }
        bool ok = false;
        const double d = digits.toDouble(&ok);
        // A number that cannot be read as a double is reported as out of range.
        if (!ok) return fail("number out of range");
        *out = QVariant(d);
        return true;
    }

    const char* m_p;
    const char* m_end;
    QString m_error;
};

}  // namespace

// The previous error is cleared first. A document that is just null also returns a null QVariant,
// so callers tell failure apart by the error, set here as "<message> at offset <n>".
QVariant JsonDataAccess::loadFromBuffer(const QByteArray& text) {
    m_error = DataAccessError();
    Reader reader(text);
    QVariant out;
    if (!reader.parseDocument(&out)) {
        m_error =
            DataAccessError(DataAccessErrorType::OperationFailure,
                            QStringLiteral("%1 at offset %2").arg(reader.error()).arg(reader.offset(text.constData())));
        return QVariant();
    }
    return out;
}

// A file that cannot be opened is reported as SourceNotFound with the file's error text; parse
// failures come from loadFromBuffer.
QVariant JsonDataAccess::load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = DataAccessError(DataAccessErrorType::SourceNotFound, f.errorString());
        return QVariant();
    }
    return loadFromBuffer(f.readAll());
}

}  // namespace bb::data

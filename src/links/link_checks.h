#pragma once
// Checks on what other applications and message texts hand the interface: "tg" links, web
// links, shared data and files, and the Hub's request file. Nothing from outside becomes part
// of a command line unless it passed one of these.
#include <QByteArray>
#include <QString>
#include <QUrl>

// The "tg" command of a link: the host, else the path without its leading "/", lower-cased.
QString tg_link_command(const QUrl &url);
// The user name of a "tg://resolve" link: `domain`, else `username`, trimmed, one leading "@"
// removed (may be empty or invalid; see tg_username_valid).
QString tg_resolve_name(const QUrl &url);
// 1 to 64 ASCII letters, digits or "_".
bool tg_username_valid(const QString &name);

// The URI as text for the log, with the value of every "secret" query item hidden.
QString uri_for_log(const QUrl &url);
QString uri_for_log(const QString &text);

// A tapped link's address to open: "www." gets "http://", the short-link host "https://", a
// text with "://" stays (the short-link host is kShortLinkHost of ui_kit/format_text.h); empty for any other text
// without a scheme.
QString web_link_with_scheme(const QString &text);
// Only web links are opened in another application.
bool web_link_openable(const QUrl &url);

// Shared data as text: the UTF-8 of the data when it decodes cleanly and holds no control
// characters besides tab, line feed and carriage return; empty otherwise.
QString shared_data_text(const QByteArray &data);

// Why a shared file may not be sent; Ok when it may. The real path (links resolved) must be a
// readable regular file of a file system that stores files (not /proc, /sys or /dev: checked on
// the opened file), outside the application data folder and the shared settings folder and no
// second name (hard link) of a file in them.
enum class SharedFileCheck { Ok, Missing, NotRegular, PseudoFile, Unreadable, Private };
SharedFileCheck check_shared_file(const QString &path, const QString &dataDir, const QString &settingsDir,
                                  QString *realPath = nullptr);

// A decimal 64-bit id of the Hub's request file ("-" allowed, nothing else); false otherwise.
bool parse_hub_id(const QString &text, qint64 *id);

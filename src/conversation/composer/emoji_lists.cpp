#include "conversation/composer/emoji_lists.h"

#include <QRegularExpression>

namespace {

// Each list is one text of emoji separated by blanks, as the panel's tabs show them. The
// formatter counts an emoji's bytes as columns and never settles on these lines, so it leaves them
// as they are.
// clang-format off
const char kSmileys[] =
    "😀 😁 😂 🤣 😃 😄 😅 😆 😉 😊 🙂 🙃 😍 😘 😗 😙 😚 😋 😛 😜 🤪 😝 😎 🤓 🥳 🤩 😏 😒 😞 😔 😟 😕 🙁 ☹️ 😣 😖 😫 😩 🥺 😢 😭 "
    "😤 "
    "😠 😡 🤬 😱 😨 😰 😥 😓 🤗 🤔 🤭 🤫 🤥 😶 😐 😑 😬 🙄 😴 🤤 😪 😷 🤒 🤕 🤢 🤮 🤧 🥴 🥵 🥶 "
    "🤯 "
    "🤠 😇 🤡 👻 💀 ☠️ 👽 🤖 🎃";
const char kAnimals[] =
    "🐶 🐱 🐭 🐹 🐰 🦊 🐻 🐼 🐨 🐯 🦁 🐮 🐷 🐸 🐵 🙈 🙉 🙊 🐔 🐧 🐦 🐤 🐣 🦆 🦅 🦉 🦇 🐺 🐗 🐴 🦄 🐝 🐛 🦋 🐌 🐞 🐜 🦟 🦗 "
    "🕷 "
    "🦂 🐢 🐍 🦎 🐙 🦑 🦐 🦀 🐠 🐟 🐡 🦈 🐬 🐳 🐋 🦭 🐊 🐅 🐆 🦓 🦍 🦧 🐘 🦛 🦏 🐪 🐫 🦒 🦘 🦬 🐃 🐂 🐄 "
    "🐎 "
    "🐖 🐏 🐑 🦙 🐐 🦌 🐕 🐩 🦮 🐈 🐓 🦃 🦚 🦜";
const char kFood[] =
    "🍏 🍎 🍐 🍊 🍋 🍌 🍉 🍇 🍓 🫐 🍈 🍒 🍑 🥭 🍍 🥥 🥝 🍅 🍆 🥑 🥦 🥬 🥒 🌶 🫑 🌽 🥕 🫒 🧄 🧅 🥔 🍠 "
    "🥐 "
    "🥯 🍞 🥖 🧀 🥚 🍳 🥞 🧇 🥓 🥩 🍗 🍖 🌭 🍔 🍟 🍕 🥪 🥙 🌮 🌯 🫔 🍜 🍝 🍣 🍱 🍛 🍲 🥗 🍿 "
    "🧈 "
    "🧂 🍩 🍪 🎂 🍰 🧁 🍫 🍬 🍭 🍮 ☕ 🍵 🥤 🧃 🍺 🍻 🍷 🥂 🍸 🍹 🧉";
const char kSymbols[] =
    "❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 ❣️ 💕 💞 💓 💗 💖 💘 💝 💟 ☮️ ✝️ ☪️ 🕉️ ☸️ ✡️ 🔯 🕎 ☯️ ☦️ ✅ "
    "☑️ "
    "✔️ ❌ ❎ ➕ ➖ ➗ ✖️ ♻️ ⚠️ 🚫 ⛔ 🛑 🚸 💯 🔥 ✨ ⭐ 🌟 🎵 🎶 🔔 🔕 🔊 🔉 🔈 📢 📣 📴 🔞 ⚙️ 🔧 🔨 🧰 🧲 🔑 🔒 🔓 🔐 🧩 🎲 "
    "🎯 "
    "🏁";

// clang-format on

}  // namespace

QStringList emoji_list_for_kind(const QString &kind) {
    const QString k = kind.trimmed().toLower();
    const char *list = kSmileys;
    if (k == QLatin1String("animals"))
        list = kAnimals;
    else if (k == QLatin1String("food"))
        list = kFood;
    else if (k == QLatin1String("symbols"))
        list = kSymbols;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString::fromUtf8(list).split(blanks, Qt::SkipEmptyParts);
}

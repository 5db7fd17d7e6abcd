#include "conversation/composer/emoji_lists.h"

#include <QRegularExpression>

namespace {

// Each list is one text of emoji separated by blanks, as the panel's tabs show them.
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

#include "reader/skins/skins.h"

namespace inkleaf::skins {

const std::array<BuiltinSkin, 5> builtin_skins = {{
    {"paper", "暖纸", "Parchment", 0xFFF9ED, 0xF4EAD6, 0x392B20, 0x705A43, 0x914714, false},
    {"bamboo", "竹青", "Bamboo", 0xF2FAF4, 0xE0F0E7, 0x18352B, 0x476657, 0x106548, false},
    {"sky", "晴空", "Sky", 0xF2F8FF, 0xE0EDFC, 0x19334E, 0x435F7E, 0x1557AD, false},
    {"ocean", "深海", "Deep Ocean", 0x101F30, 0x0A1624, 0xDCECF7, 0x9FB9CC, 0x62D5E8, true},
    {"iris", "暮紫", "Iris", 0x241E32, 0x1A1525, 0xEEE7FB, 0xBCAFCF, 0xCDAAFF, true},
}};

bool ThemeChoice::operator==(const ThemeChoice& other) const {
  if (kind != other.kind) return false;
  if (kind == Kind::BuiltIn) return skin && other.skin && *skin == *other.skin;
  if (kind == Kind::Saved) return index == other.index;
  return true;
}

ThemeChoice parse_choice(std::string_view selected, const std::vector<Scheme>& schemes) {
  constexpr std::string_view kSaved = "saved:";
  if (selected.substr(0, kSaved.size()) == kSaved) {
    const std::string_view name = selected.substr(kSaved.size());
    for (std::size_t i = 0; i < schemes.size(); ++i)
      if (schemes[i].name == name) return ThemeChoice::saved(i);
    return ThemeChoice::follow_system();
  }
  if (selected == "system") return ThemeChoice::follow_system();
  if (selected == "light") return ThemeChoice::light();
  if (selected == "dark") return ThemeChoice::dark();
  for (const BuiltinSkin& row : builtin_skins)
    if (selected == row.id) return ThemeChoice::built_in(row);
  return ThemeChoice::follow_system();
}

std::string stored_choice_text(const ThemeChoice& choice, const std::vector<Scheme>& schemes) {
  switch (choice.kind) {
    case ThemeChoice::Kind::FollowSystem: return "system";
    case ThemeChoice::Kind::Light: return "light";
    case ThemeChoice::Kind::Dark: return "dark";
    case ThemeChoice::Kind::BuiltIn: return std::string(choice.skin->id);
    case ThemeChoice::Kind::Saved: return "saved:" + schemes.at(choice.index).name;
  }
  return "system";
}

namespace {
QString utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

QString choice_label(const ThemeChoice& choice, const std::vector<Scheme>& schemes, Language language) {
  const bool en = language == Language::English;
  switch (choice.kind) {
    case ThemeChoice::Kind::FollowSystem: return en ? QStringLiteral("Follow system") : QStringLiteral("跟随系统");
    case ThemeChoice::Kind::Light: return en ? QStringLiteral("Light") : QStringLiteral("浅色");
    case ThemeChoice::Kind::Dark: return en ? QStringLiteral("Dark") : QStringLiteral("深色");
    case ThemeChoice::Kind::BuiltIn: return utf8(en ? choice.skin->name_en : choice.skin->name_zh);
    case ThemeChoice::Kind::Saved:
      return choice.index < schemes.size() ? utf8(schemes[choice.index].name) : QString();
  }
  return QString();
}

QString theme_button_tooltip(const ThemeChoice& choice, const std::vector<Scheme>& schemes, Language language) {
  const QString label = choice_label(choice, schemes, language);
  return language == Language::English ? QStringLiteral("Choose theme · ") + label
                                       : QStringLiteral("选择皮肤 · 当前为") + label;
}

}  // namespace inkleaf::skins

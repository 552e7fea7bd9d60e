// The 45 numbered clips and the eleven cast members: the one table that the menu, the clip
// handlers and the voice generator are built from.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace cat {

inline constexpr int kClipCount = 45;
inline constexpr int kCastCount = 11;

// The closing clip: played by the quit commands, never chosen at random, has no number.
inline constexpr std::string_view kEndResource = "End";
inline constexpr std::string_view kEndLine = "Goodbye, see you soon!";
// The about box plays this resource; it is clip 13's too.
inline constexpr std::string_view kAboutResource = "rumbold11";

struct CastMember {
  std::string_view name;        // "Mr. Quince": also the caption of its menu group
  std::string_view picture;     // "ImageMrQuince"
  std::string_view group;       // "MenuMrQuince"
  std::string_view itemPrefix;  // "MenuMrQuinceSub": clip items are this plus 1, 2, ...
};

struct Clip {
  int number;                 // 0 to 44
  std::string_view handler;   // "PlaySound3"
  std::string_view resource;  // as the handler requests it: "rumbold1", "Rumbold15"
  int cast;                   // index into Cast()
  std::string_view menuItem;  // "MenuRumboldSub1"
  std::string_view caption;   // the line the clip speaks
};

// In the order of the menu groups.
std::span<const CastMember> Cast();
// Indexed by clip number.
std::span<const Clip> Clips();

const Clip& ClipByNumber(int number);
const CastMember& CastOf(const Clip& clip);

}  // namespace cat

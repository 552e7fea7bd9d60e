/*
 * Keeps the eleven cast members and the 45 clips in constant arrays and hands them out as
 * read-only spans or one row at a time. Each clip names its cast member by a CastIndex enumerator,
 * and the enumerators follow the rows of kCast, so CastOf can index kCast with it directly.
 * ClipByNumber indexes by position, which works because each clip's number equals its row. Both
 * lookups go through at(), so a number or index outside the tables throws std::out_of_range
 * instead of reading past the end.
 */
#include "app/catalogue.h"

namespace cat {

namespace {

// These are the rows of kCast, in the same order: kRumbold is row 0 and kOfficer row 10. Clip rows
// store them as their cast field, so moving an enumerator without its row, or the reverse, gives
// clips the wrong picture and menu group.
enum CastIndex {
  kRumbold,
  kOsric,
  kBertram,
  kHollis,
  kMarlowe,
  kFenn,
  kAnsel,
  kOrrin,
  kQuince,
  kTuppence,
  kOfficer
};

// The menu builder cuts itemPrefix off each clip's menu item and reads the rest as a number, so
// every menu item of a member must begin with its prefix. Officer Dunmore's group is MenuOfficer,
// but his prefix and his items both begin MenuPoliceSub, which keeps that cut working.
constexpr std::array<CastMember, kCastCount> kCast{{
    {"Rumbold", "ImageRumbold", "MenuRumbold", "MenuRumboldSub"},
    {"Osric", "ImageOsric", "MenuOsric", "MenuOsricSub"},
    {"Bertram", "ImageBertram", "MenuBertram", "MenuBertramSub"},
    {"Hollis", "ImageHollis", "MenuHollis", "MenuHollisSub"},
    {"Marlowe", "ImageMarlowe", "MenuMarlowe", "MenuMarloweSub"},
    {"Fenn", "ImageFenn", "MenuFenn", "MenuFennSub"},
    {"Ansel", "ImageAnsel", "MenuAnsel", "MenuAnselSub"},
    {"Orrin", "ImageOrrin", "MenuOrrin", "MenuOrrinSub"},
    {"Mr. Quince", "ImageMrQuince", "MenuMrQuince", "MenuMrQuinceSub"},
    {"Mr. Tuppence", "ImageMrTuppence", "MenuMrTuppence", "MenuMrTuppenceSub"},
    {"Officer Dunmore", "ImageOfficer", "MenuOfficer", "MenuPoliceSub"},
}};

// Row i must have number i, since ClipByNumber looks clips up by position. Inside a menu group,
// the suffix of menuItem sets the order, not the row: Quince3 is row 35 but comes third under Mr.
// Quince, after rows 20 and 21. Resources keep the case the handler asks for, so both rumbold1 and
// Rumbold15 occur.
constexpr std::array<Clip, kClipCount> kClips{{
    {0, "PlaySound0", "tuppence1", kTuppence, "MenuMrTuppenceSub1", "Every penny counts!"},
    {1, "PlaySound1", "fenn1", kFenn, "MenuFennSub1", "Lovely weather for ducks."},
    {2, "PlaySound2", "fenn2", kFenn, "MenuFennSub2", "I'll put the kettle on."},
    {3, "PlaySound3", "rumbold1", kRumbold, "MenuRumboldSub1", "Well, hello there, friend!"},
    {4, "PlaySound4", "rumbold2", kRumbold, "MenuRumboldSub2", "Have you seen my other sock?"},
    {5, "PlaySound5", "rumbold3", kRumbold, "MenuRumboldSub3", "Let me tell you a long story..."},
    {6, "PlaySound6", "rumbold4", kRumbold, "MenuRumboldSub4", "Tea is ready, nobody panic."},
    {7, "PlaySound7", "rumbold5", kRumbold, "MenuRumboldSub5", "Splendid! Simply splendid!"},
    {8, "PlaySound8", "rumbold6", kRumbold, "MenuRumboldSub6", "I was not asleep, I was thinking."},
    {9, "PlaySound9", "rumbold7", kRumbold, "MenuRumboldSub7", "Who moved my armchair?"},
    {10, "PlaySound10", "rumbold8", kRumbold, "MenuRumboldSub8", "Right, where was I?"},
    {11, "PlaySound11", "rumbold9", kRumbold, "MenuRumboldSub9", "That is a marvellous idea."},
    {12, "PlaySound12", "rumbold10", kRumbold, "MenuRumboldSub10", "Mind the step, it wobbles."},
    {13, "PlaySound13", "rumbold11", kRumbold, "MenuRumboldSub11", "Ta-da!"},
    {14, "PlaySound14", "rumbold12", kRumbold, "MenuRumboldSub12", "One more biscuit can't hurt."},
    {15, "PlaySound15", "rumbold13", kRumbold, "MenuRumboldSub13", "Off we go, then!"},
    {16, "PlaySound16", "rumbold14", kRumbold, "MenuRumboldSub14",
     "Now that is what I call a hat."},
    {17, "PlaySound17", "Marlowe1", kMarlowe, "MenuMarloweSub1", "The plot thickens."},
    {18, "PlaySound18", "Marlowe2", kMarlowe, "MenuMarloweSub2", "I knew it all along."},
    {19, "PlaySound19", "Marlowe3", kMarlowe, "MenuMarloweSub3", "Follow the muddy footprints."},
    {20, "PlaySound20", "Quince1", kQuince, "MenuMrQuinceSub1", "Quiet, please, I'm counting."},
    {21, "PlaySound21", "Quince2", kQuince, "MenuMrQuinceSub2", "Eleven, twelve... where was I?"},
    {22, "PlaySound22", "Ansel1", kAnsel, "MenuAnselSub1", "Smile for the picture!"},
    {23, "PlaySound23", "Ansel2", kAnsel, "MenuAnselSub2", "Hold still, nearly there."},
    {24, "PlaySound24", "Ansel3", kAnsel, "MenuAnselSub3", "Oops, lens cap."},
    {25, "PlaySound25", "Osric1", kOsric, "MenuOsricSub1", "At your service, as always."},
    {26, "PlaySound26", "Bertram1", kBertram, "MenuBertramSub1", "I've had a splendid thought."},
    {27, "PlaySound27", "Bertram2", kBertram, "MenuBertramSub2", "Nobody tell the goose."},
    {28, "PlaySound28", "Bertram3", kBertram, "MenuBertramSub3", "Back in my day, we walked."},
    {29, "PlaySound29", "Police1", kOfficer, "MenuPoliceSub1", "Keep to the left, please."},
    {30, "PlaySound30", "Police2", kOfficer, "MenuPoliceSub2", "Everything in order here?"},
    {31, "PlaySound31", "Hollis1", kHollis, "MenuHollisSub1", "Morning, everyone!"},
    {32, "PlaySound32", "Hollis2", kHollis, "MenuHollisSub2", "That's the spirit!"},
    {33, "PlaySound33", "Hollis3", kHollis, "MenuHollisSub3", "Oh dear."},
    {34, "PlaySound34", "Hollis4", kHollis, "MenuHollisSub4", "Let's have a little tidy-up."},
    {35, "PlaySound35", "Quince3", kQuince, "MenuMrQuinceSub3", "Numbers never fib."},
    {36, "PlaySound36", "Orrin1", kOrrin, "MenuOrrinSub1", "Fancy a game of chess?"},
    {37, "PlaySound37", "Orrin2", kOrrin, "MenuOrrinSub2", "Checkmate, I think."},
    {38, "PlaySound38", "Marlowe4", kMarlowe, "MenuMarloweSub4", "A clue! A genuine clue!"},
    {39, "PlaySound39", "Marlowe5", kMarlowe, "MenuMarloweSub5", "Case closed, time for cake."},
    {40, "PlaySound40", "Bertram4", kBertram, "MenuBertramSub4", "Has anyone seen my spectacles?"},
    {41, "PlaySound41", "Orrin3", kOrrin, "MenuOrrinSub3", "Your move, old bean."},
    {42, "PlaySound42", "Quince4", kQuince, "MenuMrQuinceSub4", "That adds up nicely."},
    {43, "PlaySound43", "Rumbold15", kRumbold, "MenuRumboldSub15",
     "Goodness, is it Tuesday already?"},
    {44, "PlaySound44", "Osric2", kOsric, "MenuOsricSub2", "I polished the doorknobs twice."},
}};

}  // namespace

// The spans view the static arrays themselves, so they stay valid for the whole run.
std::span<const CastMember> Cast() {
  return kCast;
}
std::span<const Clip> Clips() {
  return kClips;
}
// Clip 7 is kClips[7]. A negative number becomes a huge size_t, so like 45 or more it makes at()
// throw.
const Clip& ClipByNumber(int number) {
  return kClips.at(static_cast<std::size_t>(number));
}
// A cast field outside 0 to 10 throws the same way.
const CastMember& CastOf(const Clip& clip) {
  return kCast.at(static_cast<std::size_t>(clip.cast));
}

}  // namespace cat

/*
 * Builds the main window from constant tables and binds its handlers by name. The constructor lays
 * out the pictures and hidden labels, maps each cast member to its picture, builds the popup menu
 * from the catalogue and wires up the timer and tray icon, all before Loaded(true). The state
 * lives in hidden label captions: LabelNumber1 to 4 hold the last four clip numbers, which
 * PlayRandom avoids, LabelTimer0 says whether the 3-to-9-minute mode is on, and LabelTimer1 and 2
 * hold its last two draws. Which of Minimize and Restore is enabled records whether Minimize has
 * hidden the window.
 */
#include "app/main.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "app/about.h"
#include "app/catalogue.h"
#include "resources/resources.h"
#include "sound/playsound.h"

namespace app {

using forms::TImage;
using forms::TLabel;
using forms::TMenuItem;

// Set by the constructor before any handler can run, and cleared by the destructor only while it
// still points at that window.
TForm1* Form1 = nullptr;

namespace {

// Decimal text as the state labels hold it; anything else is no number.
std::optional<int> ParseDecimal(std::string_view text) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects any text that from_chars stops short of or cannot hold, such as "12a", a leading space
  // or plus sign, an int overflow, or an empty caption; "-3" still parses.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

struct PictureRow {
  TImage TForm1::*member;
  int left, top, width, height;
  bool center;
};

// The picture table of the window definition.
constexpr PictureRow kPictures[] = {
    {&TForm1::ImageRumbold, 16, 8, 134, 116, false},
    {&TForm1::ImageFenn, 24, 8, 105, 105, false},
    {&TForm1::ImageMarlowe, 16, 8, 105, 105, true},
    {&TForm1::ImageAnsel, 24, 8, 105, 105, false},
    {&TForm1::ImageOrrin, 16, 0, 105, 105, true},
    {&TForm1::ImageOsric, 16, 0, 105, 105, true},
    {&TForm1::ImageBertram, 16, 0, 105, 105, true},
    {&TForm1::ImageMrQuince, 8, 0, 105, 105, true},
    {&TForm1::ImageOfficer, 16, -8, 105, 105, true},
    {&TForm1::ImageHollis, 16, 0, 105, 105, true},
    {&TForm1::ImageMrTuppence, 16, 0, 105, 105, false},
    {&TForm1::ImageEnd, 16, 0, 105, 105, false},
};

struct LabelRow {
  TLabel TForm1::*member;
  int left, top, width, height;
  const char* caption;
};

// Before FormActivate replaces them, only LabelNumber1's "0" reads as a number. "LabelNumber2" and
// the empty captions parse as none, and LabelTimer0's empty caption is not "Yes".
constexpr LabelRow kLabels[] = {
    {&TForm1::LabelNumber1, 16, 16, 6, 13, "0"},
    {&TForm1::LabelNumber2, 16, 16, 69, 13, "LabelNumber2"},
    {&TForm1::LabelNumber3, 16, 16, 3, 13, ""},
    {&TForm1::LabelNumber4, 24, 16, 3, 13, ""},
    {&TForm1::LabelTimer0, 24, 16, 3, 13, ""},
    {&TForm1::LabelTimer1, 32, 24, 3, 13, ""},
    {&TForm1::LabelTimer2, 24, 24, 3, 13, ""},
};

// The fixed rows of the menu's top level; the cast groups go between N1 and N2.
struct MenuRow {
  const char* name;
  const char* caption;
  const char* handler;
};
// An empty handler name matches nothing in Handler, so the separators and the Set Timer parent get
// an empty click event.
constexpr MenuRow kTopBefore[] = {
    {"AboutProgram1", "About Program", "AboutProgram1Click"},
    {"N3", "-", ""},
    {"SetTimer1", "Set Timer", ""},
    {"MenuAlwaysOnTop", "Always On Top", "MenuAlwaysOnTopClick"},
    {"MenuRestore", "Restore", "MenuRestoreClick"},
    {"MenuMinimize", "Minimize", "MenuMinimizeClick"},
    {"N1", "-", ""},
};
constexpr MenuRow kTopAfter[] = {
    {"N2", "-", ""},
    {"Quit1", "Quit", "Quit1Click"},
};
constexpr MenuRow kTimerItems[] = {
    {"N2Minutes1", "2 Minutes", "SetRandom2"},
    {"N5Minutes1", "5 Minutes", "SetRandom5"},
    {"Random3to9Minutes1", "Random 3 to 9 Minutes", "SetRandom39"},
    {"Off1", "Timer  Off", "SetRandomOff"},
};

using Method = void (TForm1::*)(TObject*);
struct HandlerRow {
  std::string_view name;
  Method method;
};
// These names are searched before the catalogue's PlaySoundN names.
constexpr HandlerRow kHandlers[] = {
    {"PlayRandom", &TForm1::PlayRandom},
    {"FormActivate", &TForm1::FormActivate},
    {"SetRandomOff", &TForm1::SetRandomOff},
    {"SetRandom2", &TForm1::SetRandom2},
    {"SetRandom5", &TForm1::SetRandom5},
    {"SetRandom39", &TForm1::SetRandom39},
    {"MenuAlwaysOnTopClick", &TForm1::MenuAlwaysOnTopClick},
    {"MenuMinimizeClick", &TForm1::MenuMinimizeClick},
    {"MenuRestoreClick", &TForm1::MenuRestoreClick},
    {"AboutProgram1Click", &TForm1::AboutProgram1Click},
    {"Quit1Click", &TForm1::Quit1Click},
};

// These are milliseconds, at the 60000 per minute that SetRandom39 also uses.
constexpr std::uint32_t kTwoMinutes = 120000, kFiveMinutes = 300000;

}  // namespace

// Members are built in their declaration order in the class, which this list follows. The timer is
// built with the application, not the form.
TForm1::TForm1(forms::TApplication& app)
    : TForm(app, "Form1"),
      LabelNumber1(*this, "LabelNumber1"),
      LabelNumber2(*this, "LabelNumber2"),
      ImageRumbold(*this, "ImageRumbold"),
      ImageFenn(*this, "ImageFenn"),
      ImageMarlowe(*this, "ImageMarlowe"),
      ImageAnsel(*this, "ImageAnsel"),
      ImageOrrin(*this, "ImageOrrin"),
      ImageOsric(*this, "ImageOsric"),
      ImageBertram(*this, "ImageBertram"),
      ImageMrQuince(*this, "ImageMrQuince"),
      ImageOfficer(*this, "ImageOfficer"),
      ImageHollis(*this, "ImageHollis"),
      LabelTimer0(*this, "LabelTimer0"),
      LabelTimer1(*this, "LabelTimer1"),
      LabelTimer2(*this, "LabelTimer2"),
      ImageMrTuppence(*this, "ImageMrTuppence"),
      ImageEnd(*this, "ImageEnd"),
      LabelNumber3(*this, "LabelNumber3"),
      LabelNumber4(*this, "LabelNumber4"),
      PopupMenu1(*this, "PopupMenu1"),
      TrayIcon1(*this, "TrayIcon1"),
      Timer1(app, "Timer1") {
  // Handlers reach the main window through Form1, also during the first activation below.
  Form1 = this;

  ClientWidth = 134;
  ClientHeight = 105;
  BorderStyle = forms::TBorderStyle::bsSingle;
  BorderIcons = false;
  Caption = "Blatherby";
  Color = forms::clBlack;
  setFormStyle(forms::TFormStyle::fsStayOnTop);
  Position = forms::TPosition::poScreenCenter;
  Left = 361;
  Top = 192;
  Hint = "Blatherby";
  ShowHint = true;
  PopupMenu = &PopupMenu1;
  Font = forms::TFont{"MS Sans Serif", 11, false, forms::clWindowText};
  OnActivate = Handler("FormActivate");
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  OnMinimize = [this](TObject* Sender) { FormMinimize(Sender); };

  // Each picture loads the resource that bears its own name (ImageFenn loads ImageFenn) and starts
  // hidden. Double-clicking any picture except ImageEnd plays a random clip.
  for (const PictureRow& row : kPictures) {
    TImage& image = this->*row.member;
    image.Left = row.left;
    image.Top = row.top;
    image.Width = row.width;
    image.Height = row.height;
    image.Center = row.center;
    image.Visible = false;
    image.setPictureResource(image.Name());
    if (&image != &ImageEnd) image.OnDblClick = Handler("PlayRandom");
  }
  for (const LabelRow& row : kLabels) {
    TLabel& label = this->*row.member;
    label.AutoSize = false;
    label.Left = row.left;
    label.Top = row.top;
    label.Width = row.width;
    label.Height = row.height;
    // This copies the form's Font set above, so the labels must be set up after it.
    label.Font = Font;
    label.Visible = false;
    label.setCaption(row.caption);
  }
  // cast_ is filled through the clips, so a member's slot is set only if that member has a clip;
  // all eleven do. Later clips of the same member write the same pointer again.
  for (const cat::Clip& clip : cat::Clips())
    cast_.at(clip.cast) = Picture(cat::CastOf(clip).picture);

  // This must run before Loaded, whose tray-icon step reads the Minimize and Restore items that
  // BuildMenu finds.
  BuildMenu();

  // FormActivate sets the interval to 0 on every activation, so this 12-second value lasts only
  // until then.
  Timer1.setInterval(12000);
  Timer1.setOnTimer(Handler("PlayRandom"));

  if (auto icon = res::Find("ICON", "MAINICON")) TrayIcon1.Icon = icon->bytes;
  TrayIcon1.Tip = "Blatherby";
  TrayIcon1.PopupMenu = &PopupMenu1;
  TrayIcon1.OnPlacedChange = [this](TObject* Sender) { TrayIcon1PlacedChange(Sender); };

  // Visible in the definition: the tray icon is placed, then the window shows itself, and its
  // first activation plays a clip.
  Loaded(true);
}

// Calls the placed-change handler once directly, so that Minimize and Restore match the icon's
// placement from the start.
void TForm1::LoadComponents() {
  TrayIcon1.Loaded();
  TrayIcon1PlacedChange(&TrayIcon1);
}

TForm1::~TForm1() {
  TrayIcon1.Remove();
  if (Form1 == this) Form1 = nullptr;
}

// Looks in kHandlers first, then for a clip with that handler name: "PlaySound3" gives a call to
// PlaySound(3, sender). The lambda holds this, so it must not outlive the window.
forms::TNotifyEvent TForm1::Handler(std::string_view name) {
  for (const HandlerRow& row : kHandlers) {
    if (row.name == name) return [this, m = row.method](TObject* s) { (this->*m)(s); };
  }
  for (const cat::Clip& clip : cat::Clips()) {
    if (clip.handler == name) return [this, n = clip.number](TObject* s) { PlaySound(n, s); };
  }
  return {};
}

TImage* TForm1::Picture(std::string_view name) {
  for (const PictureRow& row : kPictures) {
    if ((this->*row.member).Name() == name) return &(this->*row.member);
  }
  return nullptr;
}

// The top level ends up as the fixed rows through N1, then one group per cast member in Cast()
// order, then N2 and Quit.
void TForm1::BuildMenu() {
  PopupMenu1.Alignment = forms::TPopupAlignment::paRight;
  PopupMenu1.AutoPopup = true;
  TMenuItem& root = PopupMenu1.Items;
  auto add = [this](TMenuItem& parent, const MenuRow& row) -> TMenuItem& {
    TMenuItem& item = parent.Add(std::make_unique<TMenuItem>(row.name, row.caption));
    item.OnClick = Handler(row.handler);
    return item;
  };
  for (const MenuRow& row : kTopBefore) add(root, row);
  SetTimer1 = root.Find("SetTimer1");
  for (const MenuRow& row : kTimerItems) add(*SetTimer1, row).RadioItem = true;

  // The cast groups, each with its clip items in the order their names number them.
  for (std::size_t c = 0; c < cat::Cast().size(); ++c) {
    const cat::CastMember& member = cat::Cast()[c];
    TMenuItem& group =
        root.Add(std::make_unique<TMenuItem>(std::string(member.group), std::string(member.name)));
    std::vector<const cat::Clip*> clips;
    for (const cat::Clip& clip : cat::Clips())
      if (clip.cast == static_cast<int>(c)) clips.push_back(&clip);
    // Sorts numerically by the suffix after the prefix: MenuRumboldSub15 gives 15 and follows
    // Sub14, where a text sort would put Sub10 through Sub15 before Sub2. A suffix that does not
    // parse counts as 0 and sorts first.
    auto position = [&](const cat::Clip* clip) {
      return ParseDecimal(clip->menuItem.substr(member.itemPrefix.size())).value_or(0);
    };
    std::sort(clips.begin(), clips.end(),
              [&](const cat::Clip* a, const cat::Clip* b) { return position(a) < position(b); });
    for (const cat::Clip* clip : clips) {
      TMenuItem& item = group.Add(
          std::make_unique<TMenuItem>(std::string(clip->menuItem), std::string(clip->caption)));
      item.OnClick = Handler(clip->handler);
    }
  }
  for (const MenuRow& row : kTopAfter) add(root, row);

  // The handlers use these pointers without checking them, so each name here must match a row
  // added above.
  AboutProgram1 = root.Find("AboutProgram1");
  N2Minutes1 = root.Find("N2Minutes1");
  N5Minutes1 = root.Find("N5Minutes1");
  Random3to9Minutes1 = root.Find("Random3to9Minutes1");
  Off1 = root.Find("Off1");
  MenuAlwaysOnTop = root.Find("MenuAlwaysOnTop");
  MenuRestore = root.Find("MenuRestore");
  MenuMinimize = root.Find("MenuMinimize");
  Quit1 = root.Find("Quit1");

  // These starting marks match the constructor: the stay-on-top style, a window not hidden, and
  // the timer off.
  MenuAlwaysOnTop->setChecked(true);
  MenuRestore->Enabled = false;
  Off1->setChecked(true);
}

// ---- Activation ----

void TForm1::FormActivate(TObject* Sender) {
  App().Title = "Blatherby";
  App().Randomize(App().Native().MillisecondsSinceMidnightUtc());
  Timer1.setInterval(0);
  // Every activation resets the state. The history 4, 8, 4, 8 bars clips 4 and 8 from the first
  // pick, and timer index 4 (seven minutes) is barred from the next 3-to-9-minute draw.
  LabelNumber1.setCaption("4");
  LabelNumber2.setCaption("8");
  LabelNumber3.setCaption("4");
  LabelNumber4.setCaption("8");
  LabelTimer0.setCaption("No");
  LabelTimer1.setCaption("4");
  LabelTimer2.setCaption("4");
  // This also hides ImageEnd, which PlaySound's loop over cast_ never touches.
  for (const PictureRow& row : kPictures) (this->*row.member).Visible = false;
  PlayRandom(Sender);
}

// ---- Clips ----

void TForm1::PlaySound(int number, TObject*) {
  // ClipByNumber throws for a number outside 0 to 44, before any picture changes.
  const cat::Clip& clip = cat::ClipByNumber(number);
  TImage* shown = cast_.at(clip.cast);
  shown->Visible = true;
  for (TImage* other : cast_)
    if (other != shown) other->Visible = false;
  // Playback holds the thread, so the picture must be on the screen before it starts.
  Repaint();
  PlaySoundA(std::string(clip.resource).c_str(), nullptr, SND_RESOURCE);
}

// Draws again until the number is in none of the four history labels, so none of the last four
// clips repeats. With a history of 12, 30, 7, 44, a draw of 30 is thrown away.
void TForm1::PlayRandom(TObject* Sender) {
  const TLabel* history[] = {&LabelNumber1, &LabelNumber2, &LabelNumber3, &LabelNumber4};
  int n = 0;
  for (;;) {
    n = App().Random(cat::kClipCount);
    // A slot that holds no number (before the first activation) excludes nothing.
    if (std::none_of(std::begin(history), std::end(history),
                     [n](const TLabel* l) { return ParseDecimal(l->Caption()) == n; }))
      break;
  }
  LabelNumber4.setCaption(LabelNumber3.Caption());
  LabelNumber3.setCaption(LabelNumber2.Caption());
  LabelNumber2.setCaption(LabelNumber1.Caption());
  LabelNumber1.setCaption(std::to_string(n));
  PlaySound(n, Sender);
  // In 3-to-9-minute mode, each play, whether timed or by hand, draws a new interval, because the
  // timer also calls PlayRandom.
  if (LabelTimer0.Caption() == "Yes") SetRandom39(Sender);
}

// ---- Auto-play ----

void TForm1::SetTimerMark(TMenuItem* item) {
  for (TMenuItem* each : {N2Minutes1, N5Minutes1, Random3to9Minutes1, Off1})
    each->setChecked(each == item);
}

void TForm1::SetRandomOff(TObject*) {
  // An interval of 0 is this code's off state, as in FormActivate.
  Timer1.setInterval(0);
  LabelTimer0.setCaption("No");
  SetTimerMark(Off1);
}

void TForm1::SetRandom2(TObject*) {
  Timer1.setInterval(kTwoMinutes);
  // Clearing the mode flag stops PlayRandom from replacing this fixed interval.
  LabelTimer0.setCaption("No");
  SetTimerMark(N2Minutes1);
}

void TForm1::SetRandom5(TObject*) {
  Timer1.setInterval(kFiveMinutes);
  LabelTimer0.setCaption("No");
  SetTimerMark(N5Minutes1);
}

void TForm1::SetRandom39(TObject*) {
  // Draws an index different from the last two and shifts it into the labels. The interval is (3 +
  // index) minutes: index 4 gives 7 × 60000 = 420000 ms, and indices 0 to 6 give 3 to 9 minutes.
  int index = 0;
  for (;;) {
    index = App().Random(7);
    if (ParseDecimal(LabelTimer1.Caption()) == index) continue;
    if (ParseDecimal(LabelTimer2.Caption()) == index) continue;
    break;
  }
  LabelTimer2.setCaption(LabelTimer1.Caption());
  LabelTimer1.setCaption(std::to_string(index));
  LabelTimer0.setCaption("Yes");
  Timer1.setInterval(static_cast<std::uint32_t>(3 + index) * 60000u);
  SetTimerMark(Random3to9Minutes1);
}

// ---- Window commands ----

void TForm1::MenuAlwaysOnTopClick(TObject*) {
  // The check mark and the window style change together, so the mark shows the current style.
  if (MenuAlwaysOnTop->Checked()) {
    MenuAlwaysOnTop->setChecked(false);
    setFormStyle(forms::TFormStyle::fsNormal);
  } else {
    MenuAlwaysOnTop->setChecked(true);
    setFormStyle(forms::TFormStyle::fsStayOnTop);
  }
}

void TForm1::MenuMinimizeClick(TObject*) {
  // Minimize hides the window rather than minimizing it. The swapped enabled flags are how the
  // other handlers know it is hidden.
  Hide();
  MenuMinimize->Enabled = false;
  MenuRestore->Enabled = true;
  Repaint();
}

void TForm1::MenuRestoreClick(TObject*) {
  Show();
  MenuMinimize->Enabled = true;
  MenuRestore->Enabled = false;
  Repaint();
}

// The icon is the only way back to a hidden window: without one in a notification area there is
// no Minimize, and a window minimized when the icon went comes back as Restore brings it. (One
// hidden by the about box comes back when the box closes.)
void TForm1::TrayIcon1PlacedChange(TObject* Sender) {
  if (TrayIcon1.Placed()) {
    // Minimize is offered only while Restore is not, that is, while Minimize has not hidden the
    // window.
    MenuMinimize->Enabled = !MenuRestore->Enabled;
    return;
  }
  // Restoring first turns Minimize back on, so the next line must come after it to leave Minimize
  // off.
  if (MenuRestore->Enabled) MenuRestoreClick(Sender);
  MenuMinimize->Enabled = false;
}

// Window managers that offer a minimize button whatever the window asks (kwin) take the window
// off the screen by themselves. It is then hidden as "Minimize" hides it, so that "Restore"
// brings it back; with no icon to restore it from, it comes back at once.
void TForm1::FormMinimize(TObject*) {
  if (!TrayIcon1.Placed()) {
    Show();
    return;
  }
  // Marks the window as MenuMinimizeClick would, so that Restore shows it again; Hide is not
  // called.
  MenuMinimize->Enabled = false;
  MenuRestore->Enabled = true;
}

void TForm1::AboutProgram1Click(TObject*) {
  // Form2 must already exist. The main window is hidden while the about box is open and comes back
  // only if it was showing, and About stays disabled so that the box cannot be opened twice.
  std::string wasVisible = "No";
  if (Visible()) {
    wasVisible = "Yes";
    Hide();
  }
  AboutProgram1->Enabled = false;
  Form2->ShowModal();
  if (wasVisible == "Yes") Show();
  AboutProgram1->Enabled = true;
}

void TForm1::ClosingSequence() {
  // As in PlaySound, the repaint comes before the blocking End clip, so the closing picture is on
  // screen while it plays.
  ImageEnd.Visible = true;
  for (TImage* picture : cast_) picture->Visible = false;
  Repaint();
  PlaySoundA(std::string(cat::kEndResource).c_str(), nullptr, SND_RESOURCE);
}

void TForm1::Quit1Click(TObject*) {
  // Terminate is called only after the closing clip has finished, since playback blocks.
  ClosingSequence();
  App().Terminate();
}

void TForm1::FormClose(TObject*, TCloseAction&) {
  // A close of the window plays the same closing clip as Quit.
  ClosingSequence();
}

}  // namespace app

#include "app/about.h"

#include <string>

#include "app/catalogue.h"
#include "sound/playsound.h"

namespace app {

TForm2* Form2 = nullptr;

namespace {

#ifdef _WIN32
// The about box's faces on Windows: the ones it was laid out with. Windows has Tahoma and MS Sans
// Serif, and puts a face of its own in the place of a display face that it lacks.
constexpr const char* kTitleFace = "Balloon Bd BT";
constexpr const char* kDisplayFace = "Lithograph";
constexpr const char* kScriptFace = "QuillScript";
constexpr const char* kSansFace = "Tahoma";
constexpr const char* kSerifFace = "Windsor BT";
constexpr const char* kFormFace = "MS Sans Serif";
// The tray icon is the program's own there, on the shell's notification area.
constexpr const char* kTrayCredit = "Tray icon by the Blatherby Crew, 2026";
#else
// The about box's faces: free families from Debian's fonts-dejavu-core and fonts-urw-base35,
// each chosen for the look its labels need.
constexpr const char* kTitleFace = "DejaVu Sans";   // a round display face, large
constexpr const char* kDisplayFace = "URW Gothic";  // a wide geometric face
constexpr const char* kScriptFace = "Z003";         // a calligraphic script
constexpr const char* kSansFace = "DejaVu Sans";    // a compact humanist sans
constexpr const char* kSerifFace = "URW Bookman";   // a sturdy old-style serif
constexpr const char* kFormFace = "DejaVu Sans";
constexpr const char* kTrayCredit = "Tray icon by the Qt toolkit, 2022";
#endif

struct LabelRow {
  forms::TLabel TForm2::*member;
  int left, top, width;  // the stored box; its middle stays put when the text's width differs
  const char* face;
  int height;
  bool bold;
  const char* text;
};

constexpr LabelRow kLabels[] = {
    {&TForm2::Label1, 32, 11, 248, kTitleFace, 35, false, "Blatherby"},
    {&TForm2::Label2, 32, 48, 256, kScriptFace, 13, true, "by Ada Pennywhistle and Tom Larkspur"},
    {&TForm2::Label3, 49, 85, 221, kSansFace, 11, true, "The sounds and pictures belong to"},
    {&TForm2::Label4, 64, 98, 193, kSansFace, 11, true, "their makers, with our thanks."},
    {&TForm2::Label5, 26, 114, 269, kSansFace, 11, true, kTrayCredit},
    {&TForm2::Label6, 46, 127, 229, kSansFace, 11, true, "Voices: RHVoice, Flite"},
    {&TForm2::Label8, 99, 157, 123, kSansFace, 11, true, "The Blatherby Crew"},
    {&TForm2::Label9, 77, 176, 167, kFormFace, 11, false, "Look for updates to this program at:"},
    {&TForm2::Label10, 23, 197, 268, kSerifFace, 19, false, "blatherby.example.org"},
    {&TForm2::Label11, 112, 64, 74, kDisplayFace, 11, true, "Version " BLATHERBY_VERSION},
    {&TForm2::Label7, 72, 146, 176, kSansFace, 11, true, "Programming (c) 2026 the crew"},
};

}  // namespace

TForm2::TForm2(forms::TApplication& app)
    : TForm(app, "Form2"),
      Label1(*this, "Label1"),
      Label2(*this, "Label2"),
      Label3(*this, "Label3"),
      Label4(*this, "Label4"),
      Label5(*this, "Label5"),
      Label6(*this, "Label6"),
      Label8(*this, "Label8"),
      Label9(*this, "Label9"),
      Label10(*this, "Label10"),
      Label11(*this, "Label11"),
      Label7(*this, "Label7") {
  Form2 = this;
  Caption = "About Blatherby";
  ClientWidth = 321;
  ClientHeight = 242;
  BorderStyle = forms::TBorderStyle::bsDialog;
  BorderIcons = false;
  Color = forms::clInfoBk;
  Font = forms::TFont{kFormFace, 11, false, forms::clWindowText};
  Position = forms::TPosition::poScreenCenter;
  setFormStyle(forms::TFormStyle::fsNormal);
  OnClick = [this](forms::TObject* s) { Image1Click(s); };

  for (const LabelRow& row : kLabels) {
    forms::TLabel& label = this->*row.member;
    label.Left = row.left;
    label.Top = row.top;
    label.Color = forms::clInfoBk;
    label.Transparent = false;
    label.Font = forms::TFont{row.face, row.height, row.bold, forms::clWindowText};
    label.CentreX = row.left + row.width / 2;
    label.AutoSize = true;
    label.setCaption(row.text);
    label.OnClick = [this](forms::TObject* s) { Image1Click(s); };
  }
  Loaded(false);
}

TForm2::~TForm2() {
  if (Form2 == this) Form2 = nullptr;
}

void TForm2::Image1Click(forms::TObject*) {
  PlaySoundA(std::string(cat::kAboutResource).c_str(), nullptr, SND_RESOURCE);
  ModalResult = forms::mrOk;
}

}  // namespace app

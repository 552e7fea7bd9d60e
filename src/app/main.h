// TForm1, the main window: its window definition (pictures, state labels, menu, tray icon, timer)
// and its handlers: activation, the clip handlers, the random choice, the timer commands and the
// window commands.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "forms/forms.h"

namespace app {

using forms::TCloseAction;
using forms::TObject;

class TForm1 : public forms::TForm {
 public:
  explicit TForm1(forms::TApplication& app);
  ~TForm1() override;

  // The children, in creation order, which is also the painting order.
  forms::TLabel LabelNumber1, LabelNumber2;
  forms::TImage ImageRumbold, ImageFenn, ImageMarlowe, ImageAnsel, ImageOrrin, ImageOsric,
      ImageBertram, ImageMrQuince, ImageOfficer, ImageHollis;
  forms::TLabel LabelTimer0, LabelTimer1, LabelTimer2;
  forms::TImage ImageMrTuppence, ImageEnd;
  forms::TLabel LabelNumber3, LabelNumber4;
  // Components with no place on screen.
  forms::TPopupMenu PopupMenu1;
  forms::TTrayIcon TrayIcon1;
  forms::TTimer Timer1;

  // Items of PopupMenu1 that handlers change.
  forms::TMenuItem *AboutProgram1, *SetTimer1, *N2Minutes1, *N5Minutes1, *Random3to9Minutes1, *Off1,
      *MenuAlwaysOnTop, *MenuRestore, *MenuMinimize, *Quit1;

  void FormActivate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  // PlaySound0 ... PlaySound44: one handler over the catalogue.
  void PlaySound(int number, TObject* Sender);
  void PlayRandom(TObject* Sender);
  void SetRandomOff(TObject* Sender);
  void SetRandom2(TObject* Sender);
  void SetRandom5(TObject* Sender);
  void SetRandom39(TObject* Sender);
  void MenuAlwaysOnTopClick(TObject* Sender);
  void MenuMinimizeClick(TObject* Sender);
  void MenuRestoreClick(TObject* Sender);
  void AboutProgram1Click(TObject* Sender);
  void Quit1Click(TObject* Sender);
  void TrayIcon1PlacedChange(TObject* Sender);
  void FormMinimize(TObject* Sender);

  // The handler bound by name in the definition ("PlaySound3", "SetRandom39", ...); empty if none.
  forms::TNotifyEvent Handler(std::string_view name);
  // The picture of that name ("ImageFenn", "ImageEnd"), nullptr if none.
  forms::TImage* Picture(std::string_view name);
  // The eleven cast pictures, in the catalogue's cast order.
  const std::array<forms::TImage*, 11>& CastPictures() const { return cast_; }

 protected:
  void LoadComponents() override;

 private:
  void BuildMenu();
  void SetTimerMark(forms::TMenuItem* item);
  void ClosingSequence();
  std::array<forms::TImage*, 11> cast_{};
};

extern TForm1* Form1;

}  // namespace app

// TForm2, the about box: title, version and credits; a left click anywhere plays a short clip and
// closes it.
#pragma once

#include "forms/forms.h"

namespace app {

class TForm2 : public forms::TForm {
 public:
  explicit TForm2(forms::TApplication& app);
  ~TForm2() override;

  // In creation (and painting) order.
  forms::TLabel Label1, Label2, Label3, Label4, Label5, Label6, Label8, Label9, Label10, Label11,
      Label7;

  void Image1Click(forms::TObject* Sender);
};

extern TForm2* Form2;

}  // namespace app

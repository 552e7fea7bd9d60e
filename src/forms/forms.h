// The components the program is built from, under the names its window definitions use:
// TApplication, TForm, TImage, TLabel, TTimer, TPopupMenu / TMenuItem and the tray icon. One
// include for all of them; each has its own header.
#pragma once

#include "forms/application.h"
#include "forms/backend.h"
#include "forms/bitmap.h"
#include "forms/component.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/menu.h"
#include "forms/random.h"
#include "forms/timer.h"
#include "forms/tray_icon.h"
#include "forms/types.h"
#include "forms/window_style.h"

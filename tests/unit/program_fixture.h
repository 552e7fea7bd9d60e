// A whole program on the simulated backend, started as the executable starts it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/Rumbold.h"
#include "app/about.h"
#include "app/catalogue.h"
#include "app/main.h"
#include "forms/forms.h"
#include "sim/sim_backend.h"

struct ProgramTest : ::testing::Test {
  sim::SimBackend sim;
  std::unique_ptr<forms::TApplication> application;
  app::TForm1* f1 = nullptr;
  app::TForm2* f2 = nullptr;

  void Start() {
    application = std::make_unique<forms::TApplication>(sim);
    app::StartProgram(*application);
    f1 = app::Form1;
    f2 = app::Form2;
  }
  void TearDown() override { application.reset(); }

  sim::SimWindow& Main() { return sim::SimBackend::Of(f1->Native()); }
  sim::SimWindow& About() { return sim::SimBackend::Of(f2->Native()); }

  // Resource names as stored, of every clip played so far.
  std::vector<std::string> Played() const {
    std::vector<std::string> names;
    for (const auto& p : sim.plays) names.push_back(p.name);
    return names;
  }
  static std::string Stored(std::string_view resource) {
    std::string s(resource);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  // Names of the visible cast pictures.
  std::vector<std::string> VisibleCast() const {
    std::vector<std::string> names;
    for (auto* p : f1->CastPictures())
      if (p->Visible) names.push_back(p->Name());
    return names;
  }
  std::vector<std::string> History() const {
    return {f1->LabelNumber1.Caption(), f1->LabelNumber2.Caption(), f1->LabelNumber3.Caption(),
            f1->LabelNumber4.Caption()};
  }
  // Chooses a menu item from the window's menu (a right-click on the client area) or the tray's.
  void Choose(const std::string& item, bool fromTray = false) {
    sim.ChooseNext(item);
    if (fromTray)
      sim.Tray(forms::TrayAction::RightPress);
    else
      sim.RightClick(f1->Native(), forms::Point{60, 50});
  }
  forms::TMenuItem& Item(std::string_view name) {
    forms::TMenuItem* item = f1->PopupMenu1.Find(name);
    if (!item) throw std::logic_error("no item " + std::string(name));
    return *item;
  }
};

// Prints the catalogue as tab-separated rows for the generators in tools/ and the test rig:
// resource, cast member, line, clip number, the cast member's menu group (its index in Cast()),
// menu item and picture. The closing clip comes last, its last four fields empty: it has no
// number and no menu item.
#include <iostream>

#include "app/catalogue.h"

int main() {
  for (const cat::Clip& c : cat::Clips()) {
    const cat::CastMember& m = cat::CastOf(c);
    std::cout << c.resource << '\t' << m.name << '\t' << c.caption << '\t' << c.number << '\t'
              << c.cast << '\t' << c.menuItem << '\t' << m.picture << '\n';
  }
  std::cout << cat::kEndResource << "\tEnd\t" << cat::kEndLine << "\t\t\t\t\n";
}

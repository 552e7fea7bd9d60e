// Prints the catalogue as tab-separated rows for the voice generator in tools/:
// resource, cast member, line. The closing clip comes last.
#include <iostream>

#include "app/catalogue.h"

int main() {
  for (const cat::Clip& c : cat::Clips())
    std::cout << c.resource << '\t' << cat::CastOf(c).name << '\t' << c.caption << '\n';
  std::cout << cat::kEndResource << "\tEnd\t" << cat::kEndLine << '\n';
}

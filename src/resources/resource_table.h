// The generated table behind res::All and res::Find.
#pragma once

#include <span>

#include "resources/resources.h"

namespace res::detail {
std::span<const Resource> Table();
}

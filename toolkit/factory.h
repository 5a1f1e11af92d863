#pragma once
// The default factory: the one table from a layout's element type to the
// toolkit class that element makes. A new control kind gets its line there
// (factory.cpp). GUI thread only.

#include <memory>

#include "skin/layout/packet.h"
#include "toolkit/container.h"

namespace toolkit {

// Makes and loads the object for one element record of `container`'s list.
// Null for a control whose window cannot be made, and for a type the table
// lacks, with a line in the host's log naming the type and the element.
std::unique_ptr<CObjectTS> DefaultFactory(CContainerBaseTS& container, const skin::__packet& record);

}  // namespace toolkit

#pragma once

#include <cppmicroservices/any.h>

#include <map>
#include <string>

namespace cppmicroservices {

using ServiceProperties = std::map<std::string, Any>;

} // namespace cppmicroservices

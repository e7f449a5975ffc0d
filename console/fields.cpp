// fields.cpp: placeholder (being written).
#include "console/fields.h"
namespace console {
void writeFields(Channel, const std::vector<std::string>&, CallSite site) { fail(52, site); }
std::vector<std::string> readFields(Channel, int, CallSite site) { fail(52, site); }
bool atEndOfFile(Channel, CallSite site) { fail(52, site); }
}  // namespace console

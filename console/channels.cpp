// channels.cpp: placeholder (being written).
#include "console/channels.h"
namespace console {
CompletedName completeFileName(std::string_view, CallSite site) { fail(64, site); }
SerialSettings parseSerialOptions(std::string_view, CallSite site) { fail(64, site); }
void openChannel(Channel, std::string_view, OpenMode, CallSite site) { fail(53, site); }
void closeChannel(std::initializer_list<Channel>, CallSite) {}
void closeChannels(const std::vector<Channel>&, CallSite) {}
void closeAllChannels() {}
ChannelEntry& lookupChannel(Channel, CallSite site) { fail(52, site); }
std::vector<const ChannelEntry*> openChannels() { return {}; }
void printText(Channel, std::string_view, CallSite site) { fail(52, site); }
void printLine(Channel, std::string_view, CallSite site) { fail(52, site); }
void printZone(Channel, std::string_view, CallSite site) { fail(52, site); }
void writeBytes(ChannelEntry&, std::string_view) {}
void writeLineEnd(ChannelEntry&) {}
int nextByte(ChannelEntry&) { return -1; }
int peekByte(ChannelEntry&) { return -1; }
void pushBackByte(ChannelEntry&, std::uint8_t) {}
bool sameHostFile(const std::string&, const std::string&) { return false; }
}  // namespace console

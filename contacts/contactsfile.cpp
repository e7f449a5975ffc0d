// contactsfile.cpp: the contacts file on its channel.
#include "contacts/contactsfile.h"

#include <vector>

#include "console/program.h"
#include "host/text.h"

namespace contacts {
namespace {

std::function<void(std::string_view message)>& tornLineReporter() {
    static std::function<void(std::string_view message)> report = console::noteAfterEnd;
    return report;
}

}  // namespace

void setTornLineReporter(std::function<void(std::string_view message)> report) {
    tornLineReporter() = std::move(report);
}

void reportTornLine(const std::string& sidePath) {
    tornLineReporter()(contactsFileName + " ended in an unfinished record, which was moved to " +
                       host::visibleText(sidePath));
}

void openContacts(console::OpenMode mode, console::CallSite site) {
    console::openChannel(contactsChannel, contactsFileName, mode, site);
    console::keepWholeRecords(contactsChannel, fieldCount, reportTornLine);
}

void closeContacts(console::CallSite site) { console::closeChannel({contactsChannel}, site); }

bool atContactsEnd(console::CallSite site) { return console::atEndOfFile(contactsChannel, site); }

void readRecord(ContactRecord& record, console::CallSite site) {
    // Kept from record to record, like the caller's record: reading a file through one record
    // allocates only while its longest texts are still to come.
    static std::vector<std::string> fields;
    console::readFields(contactsChannel, fieldCount, fields, site);
    assignRecord(record, fields);
}

void readRecordViews(console::FieldViews& record, console::CallSite site) {
    console::readFieldViews(contactsChannel, fieldCount, record, site);
}

void writeRecord(const ContactRecord& record, console::CallSite site) {
    std::vector<std::string> fields;
    for (std::string_view field : fieldsOf(record)) fields.emplace_back(field);
    console::writeFields(contactsChannel, fields, site);
}

}  // namespace contacts

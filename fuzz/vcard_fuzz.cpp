// vcard_fuzz.cpp: the reader properties of fuzz/convert_support.h for vCard: any bytes read
// as vCard, whole or in pieces; records written as vCard 4.0 read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "callbook-contacts/vcardreader.h"
#include "fuzz/convert_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace callbookcontacts;
    fuzz::checkReader<VcardReader>(
        data, size, readVcard, finishVcard, readVcardText,
        [](const std::vector<ContactRecord>& records) {
            std::string text;
            for (const ContactRecord& r : records) text += vcardOf({r}, "u");
            return text;
        });
    return 0;
}

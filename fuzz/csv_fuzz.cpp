// csv_fuzz.cpp: the reader properties of fuzz/convert_support.h for CSV: any bytes read as
// CSV, whole or in pieces; records written as CSV with its header read back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "callbook-contacts/csvreader.h"
#include "fuzz/convert_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace callbookcontacts;
    fuzz::checkReader<CsvReader>(
        data, size, readCsv, finishCsv, readCsvText, [](const std::vector<ContactRecord>& records) {
            std::string text = csvHeader();
            for (const ContactRecord& r : records) text += csvRowOf(r);
            return text;
        });
    return 0;
}

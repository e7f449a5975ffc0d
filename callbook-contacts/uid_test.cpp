// uid_test.cpp: record UIDs are the version 5 UUIDs that any other implementation of the
// standard gives for the stored line (the expected values come from Python's uuid.uuid5),
// and they follow every field.
#include "callbook-contacts/uid.h"

#include <gtest/gtest.h>

namespace callbookcontacts {
namespace {

TEST(RecordUid, IsTheStandardNameBasedUuidOfTheStoredLine) {
    // uuid.uuid5(uuid.NAMESPACE_DNS, "python.org"), the example of Python's documentation.
    EXPECT_EQ(nameBasedUuid("6ba7b810-9dad-11d1-80b4-00c04fd430c8", "python.org"),
              "886313e1-3b8a-5372-9b90-0c9aee199e5d");
    struct Case {
        ContactRecord record;
        const char* uid;
    };
    const Case cases[] = {
        {{"Doe", "Jane", "206", "5551234"}, "a7df9755-2084-5d9f-a83a-b63d9855e12f"},
        {{"", "", "", ""}, "4591bae1-41d1-5496-bd7e-88d3212fb029"},
        // Code page 437 bytes (u umlaut is 0x81) are hashed as stored, not as UTF-8.
        {{"M\x81ller", "J\x81rgen", "", "01149301234567"}, "243cb6d8-b763-5144-a229-04957702de75"},
    };
    for (const Case& c : cases) EXPECT_EQ(recordUid(c.record), c.uid) << storedLine(c.record);
}

TEST(RecordUid, ChangesWithEveryFieldAndNotWithoutOne) {
    ContactRecord base{"Doe", "Jane", "206", "5551234"};
    EXPECT_EQ(recordUid(base), recordUid(ContactRecord{"Doe", "Jane", "206", "5551234"}));
    ContactRecord changed[] = {{"Doe ", "Jane", "206", "5551234"}, {"Doe", "Janet", "206", "5551234"},
                               {"Doe", "Jane", "205", "5551234"}, {"Doe", "Jane", "206", "5551235"},
                               // The same bytes split differently between fields.
                               {"DoeJ", "ane", "206", "5551234"}};
    for (const ContactRecord& other : changed) EXPECT_NE(recordUid(base), recordUid(other)) << storedLine(other);
}

}  // namespace
}  // namespace callbookcontacts

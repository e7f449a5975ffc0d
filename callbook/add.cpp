// add.cpp: placeholder until the action is built.
#include "callbook/callbook.h"
namespace callbook { void addContacts() {} }

/*
 * Lists the one creatable class, MyAsio, with its name, class id and creation function. The count
 * follows from the array's size.
 */
#include "driverlink/AsioClassId.h"
#include "driverlink/CClassFactory.h"
#include "driverlink/MyAsio.h"

namespace headset::driverlink {

const FactoryTemplate kFactoryTemplates[] = {
    {"MyAsio", &kMyAsioClassId, &MyAsio::createInstance},
};
const int kFactoryTemplateCount = sizeof kFactoryTemplates / sizeof kFactoryTemplates[0];

} // namespace headset::driverlink

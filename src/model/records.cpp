/*
 * Makes invitation codes from the hex digits before a UUID's first dash.
 */
#include "model/records.h"

namespace tillow {

QString newInvitationCode() {
    return uuidText(newUuid()).left(8);
}

} // namespace tillow

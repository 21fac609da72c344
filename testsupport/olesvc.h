/* OLE's own service (RpcSs) must serve before a container asks for a local server or a
 * local server registers its class. Wine starts it on first use; in the first session
 * of a new prefix that start can take seconds or fail, so tests start it and wait for
 * its endpoint once, before any launch. */
#ifndef NORVA_TESTSUPPORT_OLESVC_H
#define NORVA_TESTSUPPORT_OLESVC_H

#include <string>

namespace testsupport {

/* True once the service serves (its pipe answered twice in a row, within 30 s); the
 * answer is remembered for the process. On false, *why (when given) says so. */
bool WaitForOleService(std::string *why = nullptr);

}  // namespace testsupport

#endif

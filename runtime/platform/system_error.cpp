// The mapping of Linux errno values onto the Windows-style system error numbers that the
// runtime posts as 300 + number (so that users see the texts they know: 302 "File Not
// Found", 305 "Access Denied", 339 "Handle Disk Full" ...).
//
// | errno                         | number | text of 300 + number           |
// |-------------------------------|--------|--------------------------------|
// | 0                             |      0 | (success)                      |
// | ENOENT                        |      2 | File Not Found                 |
// | ENOTDIR, ENAMETOOLONG, ELOOP  |      3 | Path Not Found                 |
// | EMFILE, ENFILE                |      4 | Too Many Open Files            |
// | EACCES, EPERM, EISDIR         |      5 | Access Denied                  |
// | EBADF                         |      6 | Invalid Handle                 |
// | ENOMEM                        |      8 | Insufficient Memory            |
// | ENODEV, ENXIO                 |     15 | Invalid Drive                  |
// | EXDEV                         |     17 | Not Same Device                |
// | EROFS                         |     19 | Write Protect                  |
// | EIO while writing or syncing  |     29 | Write Fault                    |
// | EIO while reading             |     30 | Read Fault                     |
// | EIO otherwise                 |     31 | General Failure                |
// | EBUSY, ETXTBSY                |     32 | Sharing Violation              |
// | EAGAIN, EWOULDBLOCK, EDEADLK  |     33 | Lock Violation                 |
// | ENOLCK                        |     36 | Sharing Buffer Exceeded        |
// | ENOSPC, EDQUOT, EFBIG         |     39 | Handle Disk Full               |
// | ENOTSUP, EOPNOTSUPP, ENOSYS   |     50 | Not Supported                  |
// | ENETDOWN, ENETUNREACH,        |     59 | Unexpected Network Error       |
// |   ECONNRESET, ESTALE, EHOSTDOWN |      |                                |
// | EEXIST                        |     80 | File Already Exists            |
// | EINVAL, EFAULT, EOVERFLOW     |     87 | Invalid Parameter              |
// | anything else                 |     31 | General Failure                |
//
// A name too long for the system is reported as 3 rather than Windows' 206, for which users
// have no text; a read-only file system is 19 "Write Protect", which says more than 5.
#include <cerrno>

#include "runtime/platform/file.h"

namespace mivo::platform {

IoError SystemErrorFromErrno(int err, IoContext context) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case ENODEV:
    case ENXIO: return 15;
    case EXDEV: return 17;
    case EROFS: return 19;
    case EIO:
      switch (context) {
        case IoContext::Write: return 29;
        case IoContext::Read: return 30;
        case IoContext::General: return 31;
      }
      return 31;
    case EBUSY:
    case ETXTBSY: return 32;
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EDEADLK: return 33;
    case ENOLCK: return 36;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 39;
    case ENOTSUP:
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP:
#endif
    case ENOSYS: return 50;
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNRESET:
    case ESTALE:
    case EHOSTDOWN: return 59;
    case EEXIST: return 80;
    case EINVAL:
    case EFAULT:
    case EOVERFLOW: return 87;
    default: return 31;
  }
}

IoError SystemErrorFromErrno(int err) { return SystemErrorFromErrno(err, IoContext::General); }

}  // namespace mivo::platform

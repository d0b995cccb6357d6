/*
 * Turns an exception into a CaughtError value that can be kept after its handler ends, as
 * DetectVersion does with a failed version query.
 */
#include "device/CaughtError.h"

#include <exception>
#include <new>

CaughtError Classify(const EVelbo& e) {
  CaughtError caught;
  caught.kind = CaughtError::Kind::Velbo;
  caught.code = e.Code;
  caught.reason = e.Why;
  caught.what = e.Msg;
  caught.diagnostic = e.DbgMsg;
  return caught;
}

CaughtError ClassifyCaught() noexcept {
  CaughtError caught;
  try {
    try {
      // Rethrows the exception the caller is handling so the handlers below can sort it by type;
      // outside a catch block this terminates the program.
      throw;
    } catch (const EVelbo& e) {
      caught = Classify(e);
    } catch (const EMiniCom& e) {
      caught.kind = CaughtError::Kind::MiniCom;
      caught.code = e.Code;
      caught.reason = e.Why;
      caught.systemError = e.SysError;
      caught.what = e.Msg;
      caught.lineReason = e.LineReason;
    } catch (const std::bad_alloc& e) {
      // Caught ahead of std::exception, its base, which would otherwise report it as Standard.
      caught.kind = CaughtError::Kind::OutOfMemory;
      caught.what = e.what();
    } catch (const std::exception& e) {
      caught.kind = CaughtError::Kind::Standard;
      caught.what = e.what();
    } catch (...) {
    }
  } catch (...) {
    // Memory ran out while the texts were copied: what is left is that something went wrong.
    return CaughtError{};
  }
  return caught;
}

/** @file
  SerialPortLib: the byte stream that carries debug output.
**/
#ifndef SERIAL_PORT_LIB_H_
#define SERIAL_PORT_LIB_H_

#include <Base.h>

RETURN_STATUS
SerialPortInitialize (
  VOID
  );

UINTN
SerialPortWrite (
  IN UINT8  *Buffer,
  IN UINTN  NumberOfBytes
  );

#endif

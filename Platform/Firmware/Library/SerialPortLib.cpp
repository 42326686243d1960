/** @file
  SerialPortLib for the QEMU board: every byte goes to the debug-console port
  (a clean log that only firmware writes) and to COM1, where the shell's
  console runs too.
**/
#include <Library/SerialPortLib.h>
#include <Library/IoLib.h>

#include "FirmwarePorts.h"

/**
  The firmware has programmed COM1 before any driver runs, and the debug
  console needs no setup, so nothing is touched here.

  @retval RETURN_SUCCESS  Always.
**/
RETURN_STATUS
SerialPortInitialize (
  VOID
  )
{
  return RETURN_SUCCESS;
}

/**
  Sends one byte to COM1 once its transmit holding register is empty; gives
  the byte up after UART_TRANSMIT_POLL_LIMIT polls.
**/
STATIC
VOID
Com1WriteByte (
  IN UINT8  Byte
  )
{
  UINTN  Poll;

  for (Poll = 0; Poll < UART_TRANSMIT_POLL_LIMIT; Poll++) {
    if ((IoRead8 (COM1_BASE_PORT + UART_LINE_STATUS) & UART_LSR_TX_HOLDING_EMPTY) != 0) {
      IoWrite8 (COM1_BASE_PORT + UART_TRANSMIT_HOLDING, Byte);
      return;
    }
  }
}

/**
  Writes bytes to the debug console and to COM1.

  @param Buffer         The bytes.
  @param NumberOfBytes  How many.
  @return               The number of bytes written: 0 for a NULL buffer.
**/
UINTN
SerialPortWrite (
  IN UINT8  *Buffer,
  IN UINTN  NumberOfBytes
  )
{
  UINTN  Index;

  if (Buffer == NULL) {
    return 0;
  }

  for (Index = 0; Index < NumberOfBytes; Index++) {
    IoWrite8 (DEBUG_CONSOLE_PORT, Buffer[Index]);
    Com1WriteByte (Buffer[Index]);
  }

  return NumberOfBytes;
}

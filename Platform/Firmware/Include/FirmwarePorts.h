/** @file
  I/O ports and UART registers that the firmware-side library classes use on
  the QEMU q35 board.
**/
#ifndef FIRMWARE_PORTS_H_
#define FIRMWARE_PORTS_H_

#include <Base.h>

//
// QEMU's isa-debugcon, placed at the port the firmware's own log uses.
//
#define DEBUG_CONSOLE_PORT  0x402

//
// COM1, a 16550-compatible UART.
//
#define COM1_BASE_PORT            0x3F8
#define UART_TRANSMIT_HOLDING     0x00
#define UART_LINE_STATUS          0x05
#define UART_LSR_TX_HOLDING_EMPTY BIT5

//
// Polls of the line-status register before one byte is given up: a UART
// that never drains must not hang the boot.
//
#define UART_TRANSMIT_POLL_LIMIT  100000

#endif

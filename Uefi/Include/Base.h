/** @file
  Processor-bound base types and helper macros shared by every module.

  Freestanding: nothing here may pull in a system or standard library header,
  because the same sources build into the firmware image with -nostdinc.
**/
#ifndef BASE_H_
#define BASE_H_

// Supplies modules with fixed-width integer names, calling-convention and argument-list macros,
// and status codes, using compiler keywords and builtins alone. The typedefs rely on int having 32
// bits and long long 64, and the static_asserts stop the build if the checked widths differ.
// Status values build on these types: ENCODE_ERROR sets the top bit of a UINTN-wide value, and
// RETURN_ERROR reads that bit back as the sign of an INTN.
typedef unsigned long long UINT64;
typedef long long          INT64;
typedef unsigned int       UINT32;
typedef int                INT32;
typedef unsigned short     UINT16;
typedef short              INT16;
typedef unsigned char      UINT8;
typedef signed char        INT8;
typedef char               CHAR8;
// char16_t matches u"" literals and stays two bytes even on hosts whose wchar_t has four.
typedef char16_t           CHAR16;
// A byte, not bool, so a stored value is cut to 8 bits: assigning Flags & BIT31 directly gives 0.
// Compare with != 0 first.
typedef unsigned char      BOOLEAN;
typedef UINT64             UINTN;
typedef INT64              INTN;
typedef void               VOID;

static_assert (sizeof (UINT64) == 8 && sizeof (UINT32) == 4 && sizeof (UINT16) == 2, "base type widths");
static_assert (sizeof (UINTN) == sizeof (void *), "UINTN is pointer sized on x64");
static_assert (sizeof (CHAR16) == 2, "CHAR16 is UCS-2");

#define TRUE   ((BOOLEAN)(1 == 1))
#define FALSE  ((BOOLEAN)(0 == 1))
#ifndef NULL
// nullptr passes through "..." as a full-width pointer, which a plain 0 would not, so it can end a
// variable argument list.
#define NULL   nullptr
#endif

#define IN
#define OUT
#define OPTIONAL
#define CONST  const
#define STATIC static

//
// Protocol members and boot services use the Microsoft x64 calling convention,
// on the host too, so that host runs exercise the firmware's calling convention.
//
#define EFIAPI  __attribute__((ms_abi))

//
// Variable arguments of plain (library-class) functions.
//
typedef __builtin_va_list VA_LIST;
#define VA_START(Marker, Parameter)  __builtin_va_start (Marker, Parameter)
// Arguments narrower than int arrive promoted, so UINT8, UINT16, CHAR16 and BOOLEAN values have to
// be fetched as int-sized types.
#define VA_ARG(Marker, TYPE)         __builtin_va_arg (Marker, TYPE)
#define VA_END(Marker)               __builtin_va_end (Marker)
// Needed to walk the same arguments twice; the copy requires its own VA_END.
#define VA_COPY(Dest, Start)         __builtin_va_copy (Dest, Start)

//
// Variable arguments of EFIAPI (ms_abi) functions such as
// InstallMultipleProtocolInterfaces.
//
typedef __builtin_ms_va_list MS_VA_LIST;
#define MS_VA_START(Marker, Parameter)  __builtin_ms_va_start (Marker, Parameter)
// The compiler has no separate ms_abi fetch builtin: __builtin_va_arg picks the layout from the
// type of Marker.
#define MS_VA_ARG(Marker, TYPE)         __builtin_va_arg (Marker, TYPE)
#define MS_VA_END(Marker)               __builtin_ms_va_end (Marker)

#define OFFSET_OF(TYPE, Field)  ((UINTN) __builtin_offsetof (TYPE, Field))
// Takes a true array only; an array parameter has decayed to a pointer, and the result would be 8
// divided by the element size.
#define ARRAY_SIZE(Array)       (sizeof (Array) / sizeof ((Array)[0]))

// The masks are 32-bit unsigned, so ~BIT0 is 0xFFFFFFFE and, widened to UINT64, clears the upper
// half too. Cast to UINT64 before inverting for 64-bit values.
#define BIT0   0x00000001u
#define BIT1   0x00000002u
#define BIT2   0x00000004u
#define BIT3   0x00000008u
#define BIT4   0x00000010u
#define BIT5   0x00000020u
#define BIT6   0x00000040u
#define BIT7   0x00000080u
#define BIT30  0x40000000u
#define BIT31  0x80000000u

// The first character lands in the lowest byte: ('A', 'B') gives 0x41 | 0x4200 = 0x4241, which
// little-endian memory holds as "AB".
#define SIGNATURE_16(A, B)              ((A) | ((B) << 8))
#define SIGNATURE_32(A, B, C, D)        (SIGNATURE_16 (A, B) | (SIGNATURE_16 (C, D) << 16))

#define MAX_UINT8   ((UINT8)0xFF)
#define MAX_UINT16  ((UINT16)0xFFFF)
#define MAX_UINT32  ((UINT32)0xFFFFFFFF)
#define MAX_UINT64  ((UINT64)0xFFFFFFFFFFFFFFFFULL)
#define MAX_UINTN   MAX_UINT64

//
// RETURN_STATUS: the status type of base libraries. The high bit marks an error.
//
typedef UINTN RETURN_STATUS;

#define MAX_BIT                 0x8000000000000000ULL
#define ENCODE_ERROR(StatusCode)    ((RETURN_STATUS)(MAX_BIT | (StatusCode)))
#define ENCODE_WARNING(StatusCode)  ((RETURN_STATUS)(StatusCode))
// ENCODE_ERROR (14) is 0x800000000000000E, negative as INTN, hence an error. Warning 4 stays
// positive and tests as no error, although it differs from RETURN_SUCCESS.
#define RETURN_ERROR(StatusCode)    (((INTN)(RETURN_STATUS)(StatusCode)) < 0)

#define RETURN_SUCCESS               0
#define RETURN_LOAD_ERROR            ENCODE_ERROR (1)
#define RETURN_INVALID_PARAMETER     ENCODE_ERROR (2)
#define RETURN_UNSUPPORTED           ENCODE_ERROR (3)
#define RETURN_BAD_BUFFER_SIZE       ENCODE_ERROR (4)
#define RETURN_BUFFER_TOO_SMALL      ENCODE_ERROR (5)
#define RETURN_NOT_READY             ENCODE_ERROR (6)
#define RETURN_DEVICE_ERROR          ENCODE_ERROR (7)
#define RETURN_WRITE_PROTECTED       ENCODE_ERROR (8)
#define RETURN_OUT_OF_RESOURCES      ENCODE_ERROR (9)
#define RETURN_VOLUME_CORRUPTED      ENCODE_ERROR (10)
#define RETURN_VOLUME_FULL           ENCODE_ERROR (11)
#define RETURN_NO_MEDIA              ENCODE_ERROR (12)
#define RETURN_MEDIA_CHANGED         ENCODE_ERROR (13)
#define RETURN_NOT_FOUND             ENCODE_ERROR (14)
#define RETURN_ACCESS_DENIED         ENCODE_ERROR (15)
#define RETURN_NO_RESPONSE           ENCODE_ERROR (16)
#define RETURN_NO_MAPPING            ENCODE_ERROR (17)
#define RETURN_TIMEOUT               ENCODE_ERROR (18)
#define RETURN_NOT_STARTED           ENCODE_ERROR (19)
#define RETURN_ALREADY_STARTED       ENCODE_ERROR (20)
#define RETURN_ABORTED               ENCODE_ERROR (21)
#define RETURN_ICMP_ERROR            ENCODE_ERROR (22)
#define RETURN_TFTP_ERROR            ENCODE_ERROR (23)
#define RETURN_PROTOCOL_ERROR        ENCODE_ERROR (24)
#define RETURN_INCOMPATIBLE_VERSION  ENCODE_ERROR (25)
#define RETURN_SECURITY_VIOLATION    ENCODE_ERROR (26)
#define RETURN_CRC_ERROR             ENCODE_ERROR (27)
#define RETURN_END_OF_MEDIA          ENCODE_ERROR (28)
// The numbering jumps from 28 to 31; these values are part of the UEFI interface, so do not close
// the gap.
#define RETURN_END_OF_FILE           ENCODE_ERROR (31)
#define RETURN_INVALID_LANGUAGE      ENCODE_ERROR (32)
#define RETURN_COMPROMISED_DATA      ENCODE_ERROR (33)

#define RETURN_WARN_UNKNOWN_GLYPH     ENCODE_WARNING (1)
#define RETURN_WARN_DELETE_FAILURE    ENCODE_WARNING (2)
#define RETURN_WARN_WRITE_FAILURE     ENCODE_WARNING (3)
#define RETURN_WARN_BUFFER_TOO_SMALL  ENCODE_WARNING (4)
#define RETURN_WARN_STALE_DATA        ENCODE_WARNING (5)

#endif

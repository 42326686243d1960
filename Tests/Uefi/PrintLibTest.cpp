/** @file
  The print formatter against PrintLib's format rules: each conversion, the
  flags, width and precision, 64-bit arguments, status and GUID texts, NULL
  strings, and truncation at the buffer size.

  Copyright (c) 2026 - 2027, the OskanSetBayAndSlotPkg authors. All rights reserved.<BR>
  SPDX-License-Identifier: BSD-2-Clause-Patent
**/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HostPlatform.h"

namespace {

// Runs AsciiSPrint over tables of cases and compares both the text and the returned count, which
// leaves out the terminator. Macros turn each row's format and arguments into a function that the
// test loop calls later with a buffer of its choice. Separate tests cover status names, truncation
// with guard bytes behind the buffer, and empty or missing buffers, where a temporary host
// platform records the assertion. The last test leaves formatting and checks the string length
// functions.
struct PrintCase {
  const char  *Call;
  const char  *Expected;
  UINTN (*Print)(CHAR8 *Buffer, UINTN Size);
};

// The arguments appear twice: as source text, which names the case in a failure message, and in
// the real variadic call, which keeps their C++ types. The lambda captures nothing so that it
// converts to a plain function pointer; arguments must therefore be constants or objects at
// namespace scope, such as mEventGuid.
#define PRINT_CASE(Expected, ...) \
  { #__VA_ARGS__, Expected, [](CHAR8 *Buffer, UINTN Size) -> UINTN { return AsciiSPrint (Buffer, Size, __VA_ARGS__); } }

// The conversions take GUIDs and times by address, so both objects need to outlive the table that
// refers to them.
EFI_GUID  mEventGuid = {
  0xDD83A556, 0x2A38, 0x41F2, { 0x9D, 0x3E, 0xED, 0xE3, 0x2A, 0x2C, 0x69, 0x5B }
};
// The seconds are set to 59 although the expected text ends at the minutes: 03/07/2026  09:05
// shows that they are dropped, not rounded up.
EFI_TIME  mTime = { 2026, 3, 7, 9, 5, 59, 0, 0, 0, 0, 0 };

// Argument types matter as much as the format. Without l or L an integer is taken as 32 bits, so
// 0xFFFFFFFF prints as -1, while the same value as INT64 with %ld prints as 4294967295. A width or
// precision given by * is passed as UINTN. The sign counts towards the width, so -42 with %05d
// becomes -0042, and a precision switches zero padding off, so 7 with %05.3d becomes two spaces
// and 007.
const PrintCase  mCases[] = {
  // Plain text and %%.
  PRINT_CASE ("no conversion", "no conversion"),
  PRINT_CASE ("100% sure", "100%% sure"),
  // Strings: ASCII, CHAR16 (%s and %S), width, left justification, precision, NULL.
  PRINT_CASE ("<abc>", "<%a>", "abc"),
  PRINT_CASE ("<  abc>", "<%5a>", "abc"),
  PRINT_CASE ("<abc  >", "<%-5a>", "abc"),
  PRINT_CASE ("<ab>", "<%.2a>", "abc"),
  PRINT_CASE ("<   ab>", "<%5.2a>", "abc"),
  PRINT_CASE ("<wide>", "<%s>", u"wide"),
  PRINT_CASE ("<wide>", "<%S>", u"wide"),
  PRINT_CASE ("<  wi>", "<%4.2s>", u"wide"),
  PRINT_CASE ("<null string>", "%a", (const CHAR8 *)nullptr),
  PRINT_CASE ("<null string>", "%s", (const CHAR16 *)nullptr),
  PRINT_CASE ("ESISSDSettingCust1=1", "%s=%d", u"ESISSDSettingCust1", 1),
  // Characters.
  PRINT_CASE ("[Z]", "[%c]", u'Z'),
  PRINT_CASE ("[  Z]", "[%3c]", 'Z'),
  // Signed decimal, 32-bit unless l / L.
  PRINT_CASE ("0", "%d", 0),
  PRINT_CASE ("-42", "%d", -42),
  PRINT_CASE ("i", "%i", -42),   // no conversion: the character itself
  PRINT_CASE ("-2147483648", "%d", (int)0x80000000),
  PRINT_CASE ("-1", "%d", 0xFFFFFFFF),
  PRINT_CASE ("4294967295", "%ld", (INT64)0xFFFFFFFF),
  PRINT_CASE ("-9223372036854775808", "%Ld", (INT64)0x8000000000000000ULL),
  PRINT_CASE ("9223372036854775807", "%ld", (INT64)0x7FFFFFFFFFFFFFFFULL),
  // Width, '0', '-', '+', ' ' on decimals.
  PRINT_CASE ("[   42]", "[%5d]", 42),
  PRINT_CASE ("[42   ]", "[%-5d]", 42),
  PRINT_CASE ("[00042]", "[%05d]", 42),
  PRINT_CASE ("[-0042]", "[%05d]", -42),
  PRINT_CASE ("[42   ]", "[%-05d]", 42),
  PRINT_CASE ("[+42]", "[%+d]", 42),
  PRINT_CASE ("[-42]", "[%+d]", -42),
  PRINT_CASE ("[ 42]", "[% d]", 42),
  PRINT_CASE ("[+42]", "[%+ d]", 42),
  PRINT_CASE ("[+0042]", "[%+05d]", 42),
  PRINT_CASE ("[42]", "[%1d]", 42),
  // Precision: minimum digits.
  PRINT_CASE ("[007]", "[%.3d]", 7),
  PRINT_CASE ("[  -007]", "[%6.3d]", -7),
  PRINT_CASE ("[  007]", "[%05.3d]", 7),
  // Thousands separator; '0' is ignored with it.
  PRINT_CASE ("1,234,567", "%,d", 1234567),
  PRINT_CASE ("-1,234", "%,d", -1234),
  PRINT_CASE ("999", "%,d", 999),
  PRINT_CASE ("[    1,000]", "[%,9d]", 1000),
  PRINT_CASE ("[    1,000]", "[%0,9d]", 1000),
  PRINT_CASE ("18,446,744,073,709,551,615", "%,lu", MAX_UINT64),
  // Unsigned decimal.
  PRINT_CASE ("4294967295", "%u", 0xFFFFFFFFu),
  PRINT_CASE ("18446744073709551615", "%lu", MAX_UINT64),
  // '+' is for signed decimals only; ' ' also pads a hex number.
  PRINT_CASE ("[7]", "[%+u]", 7u),
  PRINT_CASE ("[ ABC]", "[% x]", 0xABCu),
  // Hex: upper-case digits, %X pads with zeros to the width only.
  PRINT_CASE ("ABC", "%x", 0xABCu),
  PRINT_CASE ("ABC", "%X", 0xABCu),
  PRINT_CASE ("[  ABC]", "[%5x]", 0xABCu),
  PRINT_CASE ("[00ABC]", "[%05x]", 0xABCu),
  PRINT_CASE ("[00ABC]", "[%5X]", 0xABCu),
  PRINT_CASE ("[ABC  ]", "[%-5X]", 0xABCu),
  PRINT_CASE ("FFFFFFFF", "%x", -1),
  PRINT_CASE ("1E5A", "%x", 0x1E5A),
  PRINT_CASE ("123456789AB", "%lx", 0x123456789ABULL),
  PRINT_CASE ("FFFFFFFFFFFFFFFF", "%LX", MAX_UINT64),
  PRINT_CASE ("0000001234", "%010lx", 0x1234ULL),
  PRINT_CASE ("0x80000000", "0x%x", 0x80000000u),
  // Width and precision from the arguments.
  PRINT_CASE ("[   3]", "[%*d]", (UINTN)4, 3),
  PRINT_CASE ("[ab]", "[%.*a]", (UINTN)2, "abc"),
  PRINT_CASE ("[0003]", "[%0*x]", (UINTN)4, 3u),
  // Pointers: upper-case hex without leading zeros.
  PRINT_CASE ("DEADBEEF", "%p", (void *)0xDEADBEEFULL),
  PRINT_CASE ("0", "%p", (void *)nullptr),
  // GUIDs and times.
  PRINT_CASE ("{DD83A556-2A38-41F2-9D3E-EDE32A2C695B}", "{%g}", &mEventGuid),
  PRINT_CASE ("03/07/2026  09:05", "%t", &mTime),
  // Status texts.
  PRINT_CASE ("Status = Not Found", "Status = %r", EFI_NOT_FOUND),
  PRINT_CASE ("[  Success]", "[%9r]", EFI_SUCCESS),
  PRINT_CASE ("00000055", "%r", (EFI_STATUS)0x55),
  // Several conversions in one line.
  PRINT_CASE (
    "GetSsdSlotType: PciIo->Pci.Read failed with error Status Device Error\r\n",
    "%a: PciIo->Pci.Read failed with error Status %r\n",
    "GetSsdSlotType",
    EFI_DEVICE_ERROR
    ),
  // Line ends of the format go out as "\r\n".
  PRINT_CASE ("\r\n|  3  |  1  |  2  | 4  |PciRoot(0x0) |", "\n|  %d  |  %d  |  %d  | %d  |%s |", 3, 1, 2, 4, u"PciRoot(0x0)"),
};

TEST (UefiPrintLib, FormatsEachConversionAndFlag) {
  for (const PrintCase &Case : mCases) {
    // Larger than the longest expected text, so truncation plays no part here; a longer new case
    // needs a larger buffer.
    CHAR8  Buffer[128];

    // The non-zero fill makes a missing terminator visible: the string comparison would run on
    // into the filler instead of stopping at a stray zero.
    std::memset (Buffer, 0x5A, sizeof (Buffer));
    UINTN  Count = Case.Print (Buffer, sizeof (Buffer));
    EXPECT_STREQ (Case.Expected, Buffer) << Case.Call;
    // The count is that of the finished text, so a "\n" in the format adds two to it.
    EXPECT_EQ (std::strlen (Case.Expected), Count) << Case.Call;
  }
}

struct StatusCase {
  EFI_STATUS  Status;
  const char  *Text;
};

const StatusCase  mStatusCases[] = {
  { EFI_SUCCESS,                "Success"                  },
  { EFI_WARN_UNKNOWN_GLYPH,     "Warning Unknown Glyph"    },
  { EFI_WARN_DELETE_FAILURE,    "Warning Delete Failure"   },
  { EFI_WARN_WRITE_FAILURE,     "Warning Write Failure"    },
  { EFI_WARN_BUFFER_TOO_SMALL,  "Warning Buffer Too Small" },
  { EFI_WARN_STALE_DATA,        "Warning Stale Data"       },
  { EFI_LOAD_ERROR,             "Load Error"               },
  { EFI_INVALID_PARAMETER,      "Invalid Parameter"        },
  { EFI_UNSUPPORTED,            "Unsupported"              },
  { EFI_BAD_BUFFER_SIZE,        "Bad Buffer Size"          },
  { EFI_BUFFER_TOO_SMALL,       "Buffer Too Small"         },
  { EFI_NOT_READY,              "Not Ready"                },
  { EFI_DEVICE_ERROR,           "Device Error"             },
  { EFI_WRITE_PROTECTED,        "Write Protected"          },
  { EFI_OUT_OF_RESOURCES,       "Out of Resources"         },
  { EFI_VOLUME_CORRUPTED,       "Volume Corrupt"           },
  { EFI_VOLUME_FULL,            "Volume Full"              },
  { EFI_NO_MEDIA,               "No Media"                 },
  { EFI_MEDIA_CHANGED,          "Media changed"            },
  { EFI_NOT_FOUND,              "Not Found"                },
  { EFI_ACCESS_DENIED,          "Access Denied"            },
  { EFI_NO_RESPONSE,            "No Response"              },
  { EFI_NO_MAPPING,             "No mapping"               },
  { EFI_TIMEOUT,                "Time out"                 },
  { EFI_NOT_STARTED,            "Not started"              },
  { EFI_ALREADY_STARTED,        "Already started"          },
  { EFI_ABORTED,                "Aborted"                  },
  { EFI_ICMP_ERROR,             "ICMP Error"               },
  { EFI_TFTP_ERROR,             "TFTP Error"               },
  { EFI_PROTOCOL_ERROR,         "Protocol Error"           },
  { EFI_INCOMPATIBLE_VERSION,   "Incompatible Version"     },
  { EFI_SECURITY_VIOLATION,     "Security Violation"       },
  { EFI_CRC_ERROR,              "CRC Error"                },
  { EFI_END_OF_MEDIA,           "End of Media"             },
  { ENCODE_ERROR (29),          "Reserved (29)"            },
  { ENCODE_ERROR (30),          "Reserved (30)"            },
  { EFI_END_OF_FILE,            "End of File"              },
  { EFI_INVALID_LANGUAGE,       "Invalid Language"         },
  { EFI_COMPROMISED_DATA,       "Compromised Data"         },
  // No name: the low 32 bits of the value in 8 hex digits. Codes past every
  // release's table: 6 and error 34 got names in later MdePkg releases.
  { 0x40,                       "00000040"                 },
  { 1,                          "Warning Unknown Glyph"    },
  { ENCODE_ERROR (0),           "00000000"                 },
  { ENCODE_ERROR (0x41),        "00000041"                 },
  { 0x8000000000001234ULL,      "00001234"                 },
  { 0x00000000DEADBEEFULL,      "DEADBEEF"                 },
};

TEST (UefiPrintLib, StatusPrintsAsItsNameOrItsValue) {
  for (const StatusCase &Case : mStatusCases) {
    CHAR8  Buffer[64];

    // Status goes through the variadic call as a full 64-bit EFI_STATUS, so the top bit that
    // separates errors from warnings reaches the formatter.
    UINTN  Count = AsciiSPrint (Buffer, sizeof (Buffer), "%r", Case.Status);
    EXPECT_STREQ (Case.Text, Buffer) << std::hex << Case.Status;
    EXPECT_EQ (std::strlen (Case.Text), Count);
  }
}

// BufferSize includes the terminator, so Expected holds at most BufferSize - 1 characters.
struct TruncationCase {
  UINTN       BufferSize;
  const char  *Expected;
  UINTN (*Print)(CHAR8 *Buffer, UINTN Size);
};

// Works like PRINT_CASE, but the lambda's parameter is called BufferSize: the macro's own
// parameter is Size, and the preprocessor would replace that name inside the lambda as well.
#define TRUNCATION_CASE(Size, Expected, ...) \
  { Size, Expected, [](CHAR8 *Buffer, UINTN BufferSize) -> UINTN { return AsciiSPrint (Buffer, BufferSize, __VA_ARGS__); } }

// Sizes 8 and 9 lie on either side of an exact fit: eight characters need nine bytes, and with
// eight bytes the last character is lost. Padding is cut like text, so 5 with %8d in four bytes
// leaves three of its seven spaces and no digit. The width of 0x7FFFFFFF shows that padding far
// beyond the buffer also stops at its end.
const TruncationCase  mTruncationCases[] = {
  TRUNCATION_CASE (6, "abcde", "%a", "abcdefgh"),
  TRUNCATION_CASE (9, "abcdefgh", "%a", "abcdefgh"),
  TRUNCATION_CASE (8, "abcdefg", "%a", "abcdefgh"),
  TRUNCATION_CASE (1, "", "%a", "abcdefgh"),
  TRUNCATION_CASE (4, "123", "%d", 123456),
  TRUNCATION_CASE (4, "-12", "%d", -123456),
  TRUNCATION_CASE (4, "   ", "%8d", 5),
  TRUNCATION_CASE (5, "DD83", "%g", &mEventGuid),
  TRUNCATION_CASE (5, "Not ", "%r", EFI_NOT_FOUND),
  TRUNCATION_CASE (3, "x:", "x:%a", "more"),
  TRUNCATION_CASE (3, "  ", "%*d", (UINTN)0x7FFFFFFF, 1),
};

TEST (UefiPrintLib, TruncatesAtTheBufferSizeAndStaysInside) {
  for (const TruncationCase &Case : mTruncationCases) {
    // Eight guard bytes follow the part that the formatter is told about. They belong to the
    // vector, so a short overrun is reported by the loop below instead of damaging other memory.
    std::vector<CHAR8>  Buffer (Case.BufferSize + 8, (CHAR8)0x5A);

    UINTN  Count = Case.Print (Buffer.data (), Case.BufferSize);
    EXPECT_STREQ (Case.Expected, Buffer.data ()) << "size " << Case.BufferSize;
    // The count is what was stored, not what the whole text would have needed as with snprintf:
    // eight characters into six bytes return 5.
    EXPECT_EQ (std::strlen (Case.Expected), Count) << Case.Expected;
    for (UINTN Index = Case.BufferSize; Index < Buffer.size (); Index++) {
      EXPECT_EQ ((CHAR8)0x5A, Buffer[Index]) << "byte " << Index << " written past the buffer";
    }
  }
}

TEST (UefiPrintLib, WritesNothingIntoAnEmptyOrMissingBuffer) {
  // The four characters fill the array without a terminator, so it is compared with memcmp and not
  // as a string.
  CHAR8  Buffer[4] = { 'k', 'e', 'e', 'p' };

  // With size 0 there is no room even for a terminator, so the first byte must stay as it was.
  EXPECT_EQ (0u, AsciiSPrint (Buffer, 0, "%a", "text"));
  EXPECT_EQ (0, std::memcmp (Buffer, "keep", 4));

  //
  // A missing buffer of some size is a broken constraint: an assertion, then
  // nothing written.
  //
  host::HostPlatform  Platform (host::Scenario{});
  // The platform is active only around the one call that asserts. The earlier one is put back
  // before the checks, so that a failed ASSERT_EQ, which leaves the test at once, cannot leave
  // this local platform active.
  host::HostPlatform  *Previous = Platform.Activate ();
  EXPECT_EQ (0u, AsciiSPrint (nullptr, 16, "%a", "text"));
  host::HostPlatform::Restore (Previous);
  // This must stop the test on a mismatch, because the next line reads the first entry.
  ASSERT_EQ (1u, Platform.GetTrace ().asserts.size ());
  // The recorded text contains NULL already expanded by the preprocessor, so the expected string
  // depends on how the build defines NULL.
  EXPECT_EQ ("(Buffer != ((void *) 0))", Platform.GetTrace ().asserts[0].expression);
}

// Holds one text in both character widths with its length in characters, without the terminator.
struct LengthCase {
  const CHAR16  *Wide;
  const CHAR8   *Ascii;
  UINTN         Length;
};

TEST (UefiPrintLib, StringLengthsAndSizes) {
  const LengthCase  Cases[] = {
    { host::AsChar16 (u""),                   "",                   0  },
    { host::AsChar16 (u"a"),                  "a",                  1  },
    { host::AsChar16 (u"ESISSDSettingCust1"), "ESISSDSettingCust1", 18 },
  };

  for (const LengthCase &Case : Cases) {
    EXPECT_EQ (Case.Length, StrLen (Case.Wide)) << Case.Ascii;
    // The size is in bytes and includes the terminator: the empty string takes 2 bytes and the
    // 18-character name 38.
    EXPECT_EQ ((Case.Length + 1) * sizeof (CHAR16), StrSize (Case.Wide)) << Case.Ascii;
    EXPECT_EQ (Case.Length, AsciiStrLen (Case.Ascii)) << Case.Ascii;
  }
}

}  // namespace

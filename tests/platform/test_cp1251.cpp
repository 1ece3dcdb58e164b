/*
 * Checks the single-byte Cyrillic code page conversions and the UTF-8/UTF-32 helpers, mostly
 * through Qt Test data rows. Known character and byte pairs are checked in both directions. A
 * sweep over all 256 bytes checks that decoding never repeats a character and that encoding
 * inverts it, and characters with no byte must give an empty optional. The UTF-8 rows set exactly
 * how many U+FFFD replacements each kind of malformed input yields and where decoding picks up
 * again.
 */
#include "platform/cp1251.h"

#include <QtTest>

#include <set>

using namespace altavan;

class TestCp1251 : public QObject {
    Q_OBJECT

private slots:
    void KnownCharacters_data();
    void KnownCharacters();
    void EveryAssignedByteRoundTrips();
    void CharactersOutsideTheCodePage_data();
    void CharactersOutsideTheCodePage();
    void Utf8Decoding_data();
    void Utf8Decoding();
    void Utf8Encoding();
};

void TestCp1251::KnownCharacters_data()
{
    QTest::addColumn<uint>("character");
    QTest::addColumn<int>("byte");
    QTest::newRow("NUL") << 0x0000u << 0x00;
    QTest::newRow("Latin A") << uint('A') << 0x41;
    QTest::newRow("DEL") << 0x007Fu << 0x7F;
    // The А, к and я rows lie on one linear run: к is 0x043A − 0x0410 = 0x2A code points after А,
    // and 0xC0 + 0x2A = 0xEA.
    QTest::newRow("Cyrillic А") << 0x0410u << 0xC0;
    QTest::newRow("Cyrillic я") << 0x044Fu << 0xFF;
    QTest::newRow("Cyrillic к") << 0x043Au << 0xEA;
    // The rows from here on sample the irregular upper half, where each byte has its own
    // character.
    QTest::newRow("Ё") << 0x0401u << 0xA8;
    QTest::newRow("ё") << 0x0451u << 0xB8;
    QTest::newRow("numero sign") << 0x2116u << 0xB9;
    QTest::newRow("Ђ") << 0x0402u << 0x80;
    QTest::newRow("euro") << 0x20ACu << 0x88;
    QTest::newRow("em dash") << 0x2014u << 0x97;
    QTest::newRow("trade mark") << 0x2122u << 0x99;
    QTest::newRow("no-break space") << 0x00A0u << 0xA0;
    QTest::newRow("Ґ") << 0x0490u << 0xA5;
    QTest::newRow("џ") << 0x045Fu << 0x9F;
}

void TestCp1251::KnownCharacters()
{
    QFETCH(uint, character);
    QFETCH(int, byte);
    // The row is encoded and then its byte is decoded, so a one-way mapping fails here.
    const std::optional<unsigned char> encoded = EncodeCp1251(char32_t(character));
    QVERIFY(encoded.has_value());
    QCOMPARE(int(*encoded), byte);
    QCOMPARE(uint(DecodeCp1251(static_cast<unsigned char>(byte))), character);
}

void TestCp1251::EveryAssignedByteRoundTrips()
{
    std::set<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        const char32_t ch = DecodeCp1251(static_cast<unsigned char>(byte));
        // 0x98 is the only byte expected to decode to U+FFFD, and U+FFFD has no byte, so it is
        // left out of the duplicate and round-trip checks. That is why the final count is 255, not
        // 256.
        if (byte == 0x98) {
            QCOMPARE(uint(ch), 0xFFFDu);
            continue;
        }
        // set::insert returns false in .second for a character already seen, so two bytes that
        // decode alike fail here, with the byte shown in hex.
        QVERIFY2(seen.insert(ch).second, qPrintable(QString("byte %1 decodes to a duplicate").arg(byte, 0, 16)));
        const std::optional<unsigned char> back = EncodeCp1251(ch);
        QVERIFY(back.has_value());
        QCOMPARE(int(*back), byte);
    }
    QCOMPARE(seen.size(), size_t(255));
}

void TestCp1251::CharactersOutsideTheCodePage_data()
{
    QTest::addColumn<uint>("character");
    QTest::newRow("replacement character") << 0xFFFDu;
    // Byte 0x80 decodes to Ђ, so U+0080 itself must have no byte.
    QTest::newRow("C1 control U+0080") << 0x0080u;
    QTest::newRow("e acute") << 0x00E9u;
    QTest::newRow("Latin A macron") << 0x0100u;
    QTest::newRow("Cyrillic Ѣ") << 0x0462u;
    QTest::newRow("Greek alpha") << 0x03B1u;
    QTest::newRow("emoji") << 0x1F600u;
}

void TestCp1251::CharactersOutsideTheCodePage()
{
    QFETCH(uint, character);
    QVERIFY(!EncodeCp1251(char32_t(character)).has_value());
}

void TestCp1251::Utf8Decoding_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QList<uint>>("expected");
    QTest::newRow("ASCII") << QByteArray("r, 5") << QList<uint>{'r', ',', ' ', '5'};
    QTest::newRow("Cyrillic") << QByteArray("мкм") << QList<uint>{0x043C, 0x043A, 0x043C};
    QTest::newRow("three bytes") << QByteArray("\xE2\x84\x96") << QList<uint>{0x2116};
    QTest::newRow("four bytes") << QByteArray("\xF0\x9F\x98\x80") << QList<uint>{0x1F600};
    // A lone continuation byte gives one U+FFFD, and decoding resumes on the next byte.
    QTest::newRow("stray continuation") << QByteArray("a\x80z") << QList<uint>{'a', 0xFFFD, 'z'};
    QTest::newRow("invalid byte") << QByteArray("a\xFF" "b") << QList<uint>{'a', 0xFFFD, 'b'};
    // Each byte of the overlong form gets its own U+FFFD.
    QTest::newRow("overlong") << QByteArray("\xC0\xAF") << QList<uint>{0xFFFD, 0xFFFD};
    // A sequence cut off by the end of input gives a single U+FFFD for both of its bytes.
    QTest::newRow("truncated at the end") << QByteArray("x\xE2\x82") << QList<uint>{'x', 0xFFFD};
    // The incomplete lead byte gives one U+FFFD without consuming the ASCII byte after it.
    QTest::newRow("truncated before ASCII") << QByteArray("\xD0z") << QList<uint>{0xFFFD, 'z'};
    // For an encoded surrogate and for a value above U+10FFFF, every byte is replaced separately.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << QList<uint>{0xFFFD, 0xFFFD, 0xFFFD};
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80")
                                     << QList<uint>{0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD};
}

void TestCp1251::Utf8Decoding()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QList<uint>, expected);
    const std::u32string decoded = Utf8ToUtf32(utf8.toStdString());
    QList<uint> actual;
    for (char32_t ch : decoded)
        actual << uint(ch);
    QCOMPARE(actual, expected);
}

void TestCp1251::Utf8Encoding()
{
    const std::string table = "Таблица 1.\rза интервал времени 5 с № \U0001F600";
    // The carriage return, № and a four-byte character must all survive a decode and re-encode
    // unchanged.
    QCOMPARE(Utf32ToUtf8(Utf8ToUtf32(table)), table);
    QCOMPARE(Utf32ToUtf8(U"\u00A0"), std::string("\xC2\xA0"));
    // An encoded surrogate and a code point above U+10FFFF are both written as the three bytes of
    // U+FFFD.
    QCOMPARE(Utf32ToUtf8(std::u32string(1, char32_t(0xD800))), std::string("\xEF\xBF\xBD"));
    QCOMPARE(Utf32ToUtf8(std::u32string(1, char32_t(0x110000))), std::string("\xEF\xBF\xBD"));
    // A literal would give an empty string here, so the one NUL byte is built explicitly. NUL must
    // stay a single zero byte.
    QCOMPARE(Utf32ToUtf8(std::u32string(1, char32_t(0))), std::string(1, '\0'));
}

QTEST_GUILESS_MAIN(TestCp1251)
#include "test_cp1251.moc"

@R■■ Bevezető                       #
@CKöszöntő                          cikk01.txt#
@R■■ Technika                       #
@CA demók rövid története           cikk02.txt#
@CHardver: a VGA kártya titkai      cikk03.txt#
@CProgramozás: assembly kezdőknek   cikk04.txt#
@R■■ Szórakozás                     #
@CJátékteszt: Kristálybarlang       cikk05.txt#
@CZene: trackerek mindenkinek       cikk06.txt#
@CInterjú: Pixel, a fiatal grafikus cikk07.txt#
@CApróhirdetések                    cikk08.txt#
@R■■ Képek és fájlok                #
@GKép: Kristálybarlang              kep1.jpg#
@GKép: Naplemente a parti után      kep2.jpg#
@ZFájl: hasznos tippek (hasznos.txt)hasznos.txt#
$
A grafikus olvasó tartalomjegyzéke. A $ jel után minden megjegyzés.

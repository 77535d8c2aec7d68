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
$
A szöveges olvasó tartalomjegyzéke: csak rovatok és cikkek.

#!/usr/bin/env python3
"""Writes data/KOLVENTA.HLP: the program's 18 help topics in code page 437 with CR LF line ends.

The file opens with a header line of the topics' line counts; the topics' lines follow in order.
Each line holds at most 60 characters and each topic at most 80 lines (the help viewer's limits).
Run from anywhere: python3 scripts/make_help.py
"""
import pathlib
import sys

MAX_CHARS = 60
MAX_LINES = 80

# Paragraphs that the three topics of the values form share: the fields, the sign of h and the editing keys.
VALUES_FIELDS = """
  Omega - predkosc katowa; musi byc rozna od 0,
  h     - staly krok; musi byc rozny od 0,
  Tmax  - czas konca obliczen.
"""
SIGN_OF_H = """
Znak h nie ma znaczenia: program nadaje krokowi h znak
Tmax, wiec obliczenia biegna zawsze od t = 0 do Tmax.
Dla Tmax < 0 punkt obiega okrag wstecz; przy Tmax = 0
h zostaje takie, jak wpisane, i nie ma zadnego kroku.
"""
EDITING_KEYS = """
Strzalki i Enter - nastepne pole, Esc - koniec edycji.
Liczby z kropka dziesietna, np. 0.05 lub 2.5E-3;
abs(wartosci) nie wieksze niz 1.0E+35, a wartosc musi
zmiescic sie w polu. Ins: wstawianie lub zastepowanie.
"""

TOPICS = [
    # 1: the exit question
    """
KONIEC PRACY PROGRAMU

Menu programu zostalo zamkniete klawiszem Esc, wiec
program pyta, czy zakonczyc prace.

  Tak - program konczy prace: ekran zostaje
        wyczyszczony, a kursor znow jest widoczny.
  Nie - powrot do menu programu; podswietlony jest
        wtedy pierwszy wiersz menu.

Odpowiedz wybierasz strzalkami w lewo i w prawo
i zatwierdzasz klawiszem Enter. Klawisz T od razu
oznacza "Tak", klawisz N od razu oznacza "Nie".

Na poczatku wybrana jest odpowiedz "Nie", wiec samo
Enter nie konczy pracy. Esc nie zamyka tego pytania:
trzeba na nie odpowiedziec.
""",
    # 2: menu entry "Informacje"
    """
INFORMACJE

Otwiera opis calego programu: rownanie okregu i jego
rozwiazanie dokladne, zachowanie pieciu metod, ekran
obliczen i klawisze, ktore dzialaja w czasie obliczen.

Dluzszy tekst pomocy ma kilka stron:
  PgDn - strona nastepna,
  PgUp - strona poprzednia,
  Esc  - koniec pomocy; ekran wraca do stanu sprzed
         otwarcia pomocy.

Klawisz F1 w menu, na liscie metod, w formularzach
i w pytaniu o sposob rysowania pokazuje pomoc do
wiersza lub pola, przy ktorym jestes.
""",
    # 3: menu entry "wybor Metody"
    """
WYBOR METODY

Otwiera liste pieciu metod rozwiazywania rownania
okregu ze stalym krokiem h. Nawias przy metodzie
podaje (rzad metody / liczbe etapow):

  J - metoda Jawna Eulera                (1/1)
  E - metoda Eulera-Cauchy'ego           (2/2)
  S - metoda Stabilna (modyfikacja E-C)  (1/2)
  N - metoda Niejawna Eulera             (1/1)
  T - wzor Trapezow                      (2/2)

Metode wybierasz strzalkami i klawiszem Enter albo od
razu wyrozniona litera. F1 na wierszu listy opisuje
te metode. Dla metody Stabilnej program pyta jeszcze
o parametr P.

Esc zamyka liste BEZ wyboru: zadna metoda nie jest
wtedy wybrana, nawet jesli wczesniej jakas byla.

Po wyborze metody wracasz do menu. Zmiana metody nie
zmienia wartosci Omega, h i Tmax.
""",
    # 4: menu entry "wybor wartosci Parametrow"
    """
WYBOR WARTOSCI PARAMETROW

Otwiera formularz wartosci obliczen:

  Omega - predkosc katowa ruchu po okregu, rozna od 0,
  h     - staly krok calkowania, rozny od 0,
  Tmax  - czas, do ktorego trwaja obliczenia.

Najpierw trzeba wybrac metode; bez niej program
odpowiada komunikatem "NIE WYBRALES METODY
NUMERYCZNEJ".

Po formularzu program pyta, czy rysowac rozwiazanie
kreska (odcinkami), czy pikslami (punktami).

Samo otwarcie formularza wystarcza, by "Start" mogl
ruszyc. Wartosci poczatkowe: Omega = 1, h = 0.1,
Tmax = 500.
""",
    # 5: menu entry "Start"
    """
START

Rozpoczyna obliczenia wybrana metoda z podanymi
wartosciami i rysuje rozwiazanie krok po kroku na
ekranie graficznym.

Najpierw program sprawdza, czy:
  - wybrano metode (inaczej komunikat "NIE WYBRALES
    METODY NUMERYCZNEJ"),
  - otwarto formularz wartosci (inaczej komunikat
    "NIE NADALES WARTOSCI PARAMETROM OBLICZEN").

Klawisze w czasie obliczen:
  Spacja - przerwa; nastepna Spacja - dalej,
  D      - wydruk ekranu graficznego na drukarce,
  N      - nowe wartosci i od razu nastepny przebieg,
  C      - porownanie pieciu metod (F1 tam: pomoc),
  Esc    - koniec obliczen i powrot do menu.

Obliczenia koncza sie same, gdy abs(t) osiagnie
abs(Tmax) albo gdy abs(x) lub abs(y) osiagnie 2.5.
""",
    # 6: menu entry "Koniec"
    """
KONIEC

Konczy prace programu od razu, bez dodatkowego
pytania. Ekran zostaje wyczyszczony, a kursor jest
znow widoczny.

Program niczego nie zapisuje na dysku: wybrana metoda
i wartosci parametrow nie sa przechowywane.

Esc w menu takze prowadzi do konca pracy, ale
najpierw program pyta, czy naprawde ja zakonczyc.
""",
    # 7: the program as a whole
    """
PROGRAM KOLVENTA

Program pokazuje, co sie dzieje, gdy rownanie
rozniczkowe okregu rozwiazujemy ze stalym krokiem h
prostymi metodami jednokrokowymi.

ROWNANIE
  x' = -Omega*y,    y' = Omega*x,
  x(0) = 1,         y(0) = 0.

ROZWIAZANIE DOKLADNE
  x(t) = cos(Omega*t),    y(t) = sin(Omega*t).
Punkt (x,y) biegnie po okregu jednostkowym (R = 1) ze
stala predkoscia katowa Omega; jeden obieg trwa
2*Pi/abs(Omega).

POSTAC ZESPOLONA
Dla w = x + i*y rownanie brzmi w' = i*Omega*w. Kazda
z pieciu metod robi krok w := G(z)*w, gdzie
z = i*Omega*h, a G(z) jest czynnikiem wzrostu metody.
Po n krokach promien wynosi abs(G) do potegi n:
  abs(G) > 1 - spirala na zewnatrz (niestabilnosc),
  abs(G) = 1 - punkt zostaje na okregu,
  abs(G) < 1 - spirala do srodka (sztuczne tlumienie).
Przy q = Omega*h wartosc abs(G) zalezy tylko od q:
o zachowaniu rozwiazania decyduje iloczyn Omega*h,
a nie Omega i h osobno.

EKRAN OBLICZEN
Plaszczyzna fazowa (x,y) z siatka, osiami i okregiem
jednostkowym, czyli rozwiazaniem dokladnym. U gory
nazwa metody, obok trzy okna:
  PARAMETRY     - Omega, h, Tmax (oraz P),
  PUNKT BIEZACY - czas t, x(t), y(t),
                  R(x,y) = sqrt(x*x + y*y): promien,
                  Blad: odleglosc od punktu dokladnego
                  (cos(Omega*t), sin(Omega*t)),
  KLAWISZE      - klawisze obliczen.

Obliczenia koncza sie, gdy abs(t) osiagnie abs(Tmax)
albo gdy abs(x) lub abs(y) osiagnie 2.5. Odcinek,
ktory wychodzi poza kwadrat o boku 2*2.65, zostaje
obciety na jego brzegu i narysowany gruba linia
kropkowana.

KLAWISZE W CZASIE OBLICZEN
  Spacja - przerwa; nastepna Spacja - dalej,
  D      - wydruk ekranu graficznego,
  N      - nowe wartosci i od razu nastepny przebieg,
  C      - porownanie pieciu metod (F1 tam: pomoc),
  Esc    - koniec obliczen i powrot do menu.
Po koncu obliczen dzialaja klawisze D, N, C i Esc.

W menu, na listach i w formularzach F1 pokazuje
pomoc do miejsca, w ktorym jestes.
""",
    # 8: explicit Euler
    """
METODA JAWNA EULERA  (rzad 1 / 1 etap)

Krok:  w(n+1) = w(n) + h*f(w(n)).
Z q = Omega*h, w liczbach rzeczywistych:
  x(n+1) = x(n) - q*y(n)
  y(n+1) = y(n) + q*x(n)

Czynnik wzrostu:  G(z) = 1 + z,   z = i*Omega*h,
  abs(G)\u00b2 = 1 + q\u00b2.

Rzad 1: blad w ustalonej chwili t maleje jak h.
Jeden etap: jedno obliczenie prawej strony na krok.

abs(G) > 1 dla kazdego q <> 0: promien rosnie w kazdym
kroku o czynnik sqrt(1 + q\u00b2) i punkt odplywa spirala
na zewnatrz okregu. Po czasie t promien wynosi okolo
exp(Omega\u00b2*h*t/2): mniejszy krok tylko opoznia
ucieczke.

Warunek stabilnosci: nie ma kroku h <> 0, przy ktorym
metoda bylaby stabilna dla tego rownania. Ruchu bez
tlumienia nie nalezy liczyc ta metoda.

Przyklad: Omega = 1, h = 0.1; po jednym kroku x = 1,
y = 0.1, R = sqrt(1.01).
""",
    # 9: Euler-Cauchy
    """
METODA EULERA-CAUCHY'EGO  (rzad 2 / 2 etapy)

Krok Eulera do punktu pomocniczego, potem krok ze
srednia z obu prawych stron:
  k1 = f(w(n)),   k2 = f(w(n) + h*k1),
  w(n+1) = w(n) + h*(k1 + k2)/2.
Z q = Omega*h, w liczbach rzeczywistych:
  x(n+1) = (1 - q\u00b2/2)*x(n) - q*y(n)
  y(n+1) = (1 - q\u00b2/2)*y(n) + q*x(n)

Czynnik wzrostu:  G(z) = 1 + z + z\u00b2/2,
  abs(G)\u00b2 = 1 + (q\u00b2)\u00b2/4.

Rzad 2: blad w ustalonej chwili t maleje jak h\u00b2.
Dwa etapy: dwa obliczenia prawej strony na krok.

abs(G) > 1 dla kazdego q <> 0, ale tylko nieznacznie:
punkt odplywa na zewnatrz okregu wolna spirala. Po
czasie t promien wynosi okolo exp(Omega*t*q*q*q/8).

Warunek stabilnosci: metoda nie jest stabilna dla
zadnego h <> 0; przy malym h spirala jest jednak
bardzo powolna.

Jest to metoda Stabilna z parametrem P = 0.5, dlatego
wybor tej metody ustawia P = 0.5.
""",
    # 10: the modified (stable) method
    """
METODA STABILNA DLA ROWNANIA OKREGU  (rzad 1 / 2 etapy)
Modyfikacja metody Eulera-Cauchy'ego.

Ogolna metoda dwuetapowa:
  k1 = f(w(n)),   k2 = f(w(n) + a*h*k1),
  w(n+1) = w(n) + h*((1-v)*k1 + v*k2).
Dla tego rownania liniowego krok zalezy tylko od
iloczynu P = a*v. Z q = Omega*h:
  x(n+1) = (1 - P*q\u00b2)*x(n) - q*y(n)
  y(n+1) = (1 - P*q\u00b2)*y(n) + q*x(n)

Czynnik wzrostu:  G(z) = 1 + z + P*z\u00b2,
  abs(G)\u00b2 = (1 - P*q\u00b2)\u00b2 + q\u00b2.

Rzad 1 dla P <> 0.5 (rzad 2 tylko dla P = 0.5, czyli
dla metody Eulera-Cauchy'ego); dwa etapy.

Warunek stabilnosci (abs(G) <= 1):
  (Omega*h)\u00b2 <= (2*P-1)/P\u00b2,
co wymaga P > 0.5. Wewnatrz warunku promien maleje
(spirala do srodka), na jego granicy punkt zostaje na
okregu, poza nim odplywa spirala na zewnatrz.

Najwiekszy stabilny krok: abs(Omega*h) <= sqrt(2*P-1)/P.
Granica jest najwieksza, rowna 1, dla P = 1.
""",
    # 11: implicit Euler
    """
METODA NIEJAWNA EULERA  (rzad 1 / 1 etap)

Krok:  w(n+1) = w(n) + h*f(w(n+1)),
prawa strona w nowym, jeszcze nieznanym punkcie. Dla
tego rownania liniowego uklad rozwiazuje sie wprost,
bez iteracji. Z q = Omega*h:
  x(n+1) = (x(n) - q*y(n)) / (1 + q\u00b2)
  y(n+1) = (y(n) + q*x(n)) / (1 + q\u00b2)

Czynnik wzrostu:  G(z) = 1 / (1 - z),
  abs(G)\u00b2 = 1 / (1 + q\u00b2).

Rzad 1; jeden etap.

abs(G) < 1 dla kazdego q <> 0: promien maleje w kazdym
kroku o czynnik 1/sqrt(1 + q\u00b2) i punkt wpada spirala
do srodka. Metoda tlumi ruch, ktory naprawde nie jest
tlumiony.

Warunek stabilnosci: spelniony dla kazdego h (metoda
jest bezwarunkowo stabilna). Stabilnosc nie oznacza
tu dokladnosci: przy duzym abs(Omega*h) punkt szybko
znika w srodku ukladu.
""",
    # 12: trapezoidal rule
    """
WZOR TRAPEZOW  (rzad 2 / 2 etapy)

Krok:  w(n+1) = w(n) + h*(f(w(n)) + f(w(n+1)))/2,
srednia z prawych stron na obu koncach kroku. Uklad
rozwiazuje sie wprost, bez iteracji. Z q = Omega*h:
  x(n+1) = ((1 - q\u00b2/4)*x(n) - q*y(n)) / (1 + q\u00b2/4)
  y(n+1) = ((1 - q\u00b2/4)*y(n) + q*x(n)) / (1 + q\u00b2/4)

Czynnik wzrostu:  G(z) = (1 + z/2) / (1 - z/2),
  abs(G) = 1.

Rzad 2; dwa etapy (prawa strona na poczatku i na
koncu kroku).

abs(G) = 1 dla kazdego q: promien sie nie zmienia
i punkt zostaje na okregu (z dokladnoscia do bledow
zaokraglen). Blad jest tylko w fazie: krok obraca
punkt o kat 2*arctan(q/2) zamiast o kat q, wiec punkt
nieco sie spoznia wzgledem rozwiazania dokladnego.

Warunek stabilnosci: spelniony dla kazdego h. Jest to
jedyna z pieciu metod, ktora przy kazdym kroku h
zachowuje promien.
""",
    # 13: the parameter P
    """
PARAMETR P METODY STABILNEJ

P = a*v jest iloczynem wspolczynnikow ogolnej metody
dwuetapowej: drugi etap liczony w punkcie przesunietym
o a*h i brany z waga v. Dla rownania okregu krok
zalezy tylko od P:
  G(z) = 1 + z + P*z\u00b2,   abs(G)\u00b2 = (1 - P*q\u00b2)\u00b2 + q\u00b2,
gdzie q = Omega*h.

Warunek stabilnosci metody:
  (Omega*h)\u00b2 <= (2*P-1)/P\u00b2

  P <= 0.5 : metoda nie jest stabilna dla zadnego h;
             P = 0.5 daje metode Eulera-Cauchy'ego,
  P >  0.5 : stabilna, gdy abs(Omega*h) <= sqrt(2*P-1)/P.

Granica sqrt(2*P-1)/P jest najwieksza dla P = 1
i wynosi wtedy 1; dla P = 0.75 wynosi 0.942809.
Formularz wartosci pokazuje te granice dla podanego P.

P = 0 jest odrzucane komunikatem. Przyjmowane jest
kazde P, dla ktorego abs(P) jest wieksze od epsilon
maszynowego 2 do potegi -63 (okolo 1.1E-19), takze
ponizej 1.0E-10 podanego w komunikacie.
Esc albo Enter zatwierdza wpisana wartosc.
""",
    # 14: drawing by line or by pixels
    """
RYSOWANIE KRESKA CZY PIKSLAMI

  Kreska - kolejne punkty rozwiazania sa laczone
           odcinkami; dobrze widac kierunek ruchu,
           takze przy duzym kroku h.
  Piksle - kazdy punkt jest tylko zaznaczony; widac,
           jak gesto leza kolejne kroki.

Wybierasz strzalkami i klawiszem Enter albo od razu
klawiszem K lub P. Esc nie zamyka tego pytania:
trzeba wybrac jeden ze sposobow.

Gdy rozwiazanie wyjdzie poza kwadrat rysunku, ostatni
odcinek jest rysowany kreska, a przebiegi uruchamiane
potem z menu tez sa rysowane kreska, dopoki znow nie
wybierzesz tu "Piksle".
""",
    # 15: the values form, method 3 with P <= 0.5
    """
WARTOSCI PARAMETROW - METODA STABILNA, P <= 0.5
""" + VALUES_FIELDS + """
Przy tym P metoda NIE jest stabilna dla zadnego h:
warunek (Omega*h)\u00b2 <= (2*P-1)/P\u00b2 wymaga P > 0.5.
Punkt odplynie spirala na zewnatrz okregu; im mniejsze
abs(Omega*h), tym wolniej. Dla stabilnej metody wybierz
ja jeszcze raz i podaj P > 0.5, najlepiej P = 1.
""" + SIGN_OF_H + EDITING_KEYS,
    # 16: the values form, method 3 with P > 0.5
    """
WARTOSCI PARAMETROW - METODA STABILNA, P > 0.5
""" + VALUES_FIELDS + """
Naglowek podaje najwiekszy stabilny krok dla tego P:
  abs(Omega*h) <= sqrt(2*P-1)/P.
  mniej niz granica: abs(G) < 1, promien maleje,
                     spirala do srodka,
  rowno granicy:     abs(G) = 1, punkt na okregu,
  wiecej niz granica: abs(G) > 1, spirala na zewnatrz.
Dla danego Omega najwiekszy stabilny krok h to granica
podzielona przez abs(Omega). Przyklad: P = 1, granica
1; Omega = 1 i h = 1 daje punkt na okregu, a h = 0.1
powolne zblizanie sie do srodka.
""" + SIGN_OF_H + EDITING_KEYS,
    # 17: the values form, methods 1, 2, 4 and 5
    """
WARTOSCI PARAMETROW OBLICZEN
""" + VALUES_FIELDS + SIGN_OF_H + """
O zachowaniu metody decyduje iloczyn q = Omega*h:
  Jawna Eulera, Eulera-Cauchy'ego: niestabilne dla
    kazdego q; im mniejsze abs(q), tym wolniej punkt
    odplywa od okregu,
  Niejawna Eulera: stabilna dla kazdego q, ale punkt
    wpada do srodka tym szybciej, im wieksze abs(q),
  wzor Trapezow: punkt zostaje na okregu dla kazdego q.
""" + EDITING_KEYS,
    # 18: the comparison screens
    """
POROWNANIE METOD

Klawisz C na ekranie obliczen (w czasie obliczen, w
przerwie albo po ich koncu) konczy przebieg jak N i Esc
i otwiera porownanie pieciu metod z tymi samymi
wartosciami Omega, h i Tmax. Metoda Stabilna liczy z P
przebiegu metoda Stabilna, a po innej metodzie z P = 1.

  1 - piec metod na jednym rysunku: kazda swoim kolorem
      (na ekranie jednobarwnym swoim rodzajem linii),
      krok po kroku w tempie obliczen; kazda konczy sie
      sama jak jej przebieg. Legenda podaje koncowe t,
      R i Blad kazdej metody.
  2 - Blad w zaleznosci od czasu t, skala pionowa
      logarytmiczna (potegi dziesieciu).
  3 - Blad w chwili N*h przy krokach h, h/2, h/4, h/8
      i h/16, obie skale logarytmiczne. N to liczba
      calych krokow h w krotszym z czasow Tmax i
      2*Pi/abs(Omega). Nachylenie ostatniego odcinka to
      rzad metody: okolo 1 dla metod Eulera i Stabilnej
      (P <> 0.5), okolo 2 dla Eulera-Cauchy'ego i wzoru
      Trapezow. Krzyzyk u gory: przy tym kroku metoda
      wyszla poza rysunek (niestabilna).

Klawisze porownania:
  1, 2, 3 - widoki,
  Spacja  - przerwa w rysowaniu widoku 1 i dalej,
  D       - wydruk ekranu graficznego,
  N       - nowe wartosci, potem znow porownanie,
  Esc     - powrot do menu,
  F1      - ta strona pomocy.
""",
]


def topic_lines(text):
    lines = text.strip("\n").split("\n")
    return [line.rstrip() for line in lines]


def main():
    assert len(TOPICS) == 18, "the program asks for topics 1 to 18"
    topics = [topic_lines(t) for t in TOPICS]
    problems = []
    for number, lines in enumerate(topics, start=1):
        if len(lines) > MAX_LINES:
            problems.append(f"topic {number}: {len(lines)} lines, at most {MAX_LINES}")
        for i, line in enumerate(lines, start=1):
            if len(line) > MAX_CHARS:
                problems.append(f"topic {number} line {i}: {len(line)} characters: {line}")
            for ch in line:
                if ch != "\u00b2" and not (" " <= ch <= "~"):
                    problems.append(f"topic {number} line {i}: character {ch!r}")
    if problems:
        print("\n".join(problems), file=sys.stderr)
        return 1
    header = " ".join(str(len(lines)) for lines in topics)
    out = [header] + [line for lines in topics for line in lines]
    data = ("\r\n".join(out) + "\r\n").encode("cp437")
    path = pathlib.Path(__file__).resolve().parent.parent / "data" / "KOLVENTA.HLP"
    path.write_bytes(data)
    print(f"{path}: {len(topics)} topics, {len(data)} bytes; header: {header}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

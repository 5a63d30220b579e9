/*
 * Draws the text of each F1 help page into the window that HELP has already cleared and framed.
 * Each page is a single call to page, which writes its title on row 6 in the title colour and each
 * line at a fixed row in column 5. All texts are written as UTF-8 and converted with rt::cp before
 * they are shown. The user page builds its example names from three constants, and the backup page
 * builds the name of today's backup file. The viewer page has no title and centres its lines.
 */
#include "help/help_pages.h"

#include <initializer_list>
#include <string_view>

#include "help/help.h"
#include "runtime/console/console.h"
#include "runtime/system/frames.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace con = rt::con;

namespace {

// Every body line starts in this column, one column inside the frame drawn at column 4.
constexpr int kBodyCol = 5;
// Used only for the title; body lines are drawn in whatever colour is current.
constexpr std::string_view kTitleColor = "r/w,,,,n/gr";

// row is an absolute screen row; the pages keep their rows between 8 and 35, inside the window's
// rows 6 to 39.
struct Line {
  int row;
  std::string text;  // UTF-8 source text
};

// Row 6 is the window's top row, so the title is drawn over the top edge of the frame.
void page(std::string_view title, std::initializer_list<Line> lines) {
  con::say_in(6, kBodyCol, rt::cp(title), kTitleColor);
  for (const Line& l : lines) con::say(l.row, kBodyCol, rt::cp(l.text));
}

// The example of the user page: a full name whose surname gives the
// example password "CARMO07" (its first five capitals and two digits).
constexpr std::string_view kFirstName = "MARIA";
// Joined without spaces to form the example user names, such as "MARIADOCARMO".
constexpr std::string_view kParticle = "DO";
// Its first five characters plus "07" give the example password shown on row 31.
constexpr std::string_view kSurname = "CARMO";

// The regional code the page names the diskette copy with. The installation
// keeps no such code, so the page shows the one of the first regional unit
// as an example of the name's form.
constexpr std::string_view kMidarCode = "01";

}  // namespace

// The page shown for any menu option or routine that has no page of its own.
void HLPDES() {
  rt::Frame frame("HLPDES");
  page("Z-MAB/VUR", {
                        {8, " Instrumento de Apoio a Programaçäo Físico Orçamentária"},
                        {10, " Somente as Alteraçöes"},
                        {12, " Módulos:"},
                        {14, "  Digitaçäo"},
                        {15, "   Digita MAB - Somente Alteraçöes."},
                        {17, "  Relatório"},
                        {18, "   ."},
                        {20, "  Atualizaçäo"},
                        {22, "  Utilitário"},
                        {24, "   Usuário/Senha"},
                        {26, "   BACKUP do Z-MAB/VUR"},
                        {28, "   Pesquisa Procedimento"},
                    });
}

namespace help {

void digitacao_page() {
  page("Digitaçäo", {
                        {8, " Permite digitar a Programaçäo Físico Orçamentária das Unidades"},
                        {12, " Deveräo ser realizadas apenas as alteraçöes necessárias em"},
                        {14, "determinadas Unidades e Procedimentos"},
                        {16, " As demais programaçöes das unidade permaneceräo a mesma do VUR."},
                    });
}

void relatorio_page() {
  page("Relatório", {
                        {8, " Digitaçäo dos Mapas de Programaçäo"},
                        {12, " Sub Módulos:"},
                        {14, "  Consultas Médicas"},
                        {16, "   Permite Inclusäo, Alteraçäo e Exclusäo."},
                    });
}

// A one-line page for the update option of the menu bar.
void atualizacao_page() { page("Atualizaçäo", {{8, " Gera MAB, atualizando o VUR"}}); }

void utilitario_page() {
  page("Utilitário", {
                         {8, " Acesso, BACKUP do Z-MAB/VUR e Pesquisa Procedimento"},
                         {11, "  Cadastro de usuáios"},
                         {13, "  BACKUP do Z-MAB, cópia de segurança pelo VUR"},
                         {15, "  Pesquisa determiado procedimento"},
                     });
}

// The example lines are built by concatenation: "MARIA", "MARIADOCARMO", "CARMO" and "MARIACARMO".
void user_page() {
  const std::string first(kFirstName), particle(kParticle), surname(kSurname);
  page("Usuário e Senha",
       {
           {8, " Controle de acesso ao Z-MAB"},
           {10, " Cadastra Usuário e Senha."},
           {12, " Conteúdo do Cadastro:"},
           {13, "   Nome Completo"},
           {14, "   Usuário  (Composto de uma parte do nome do funcionário sem espaço)"},
           {15, "   Telefone"},
           {16, "   Nível de Acesso"},
           {17, "   CPF"},
           {18, "   Senha"},
           {21, " Exemplo:"},
           {23, "  Nome completo do funcionário: " + first + " " + particle + " " + surname},
           {25, "  Possíveis nomes de Usuário:"},
           {26, "  Usuário: " + first},
           {27, "  Usuário: " + first + particle + surname},
           {28, "  Usuário: " + surname},
           {29, "  Usuário: " + first + surname},
           {31, " A senha deverá ser composta de 5 a 7 dígitos. Exemplo: " + surname.substr(0, 5) + "07"},
           {33, " O cadastro de Usuário/Senha somente poderá ser realizado, pelo"},
           {35, "funcionário da MIDAR."},
       });
}

// The day, the month and the year modulo 100 are each zero-padded to two digits. The result has
// the eleven-character form MDDMMAA.DBF that the page describes.
std::string backup_file_name(const rt::Date& day) {
  return "M" + rt::zero_pad(day.day(), 2) + rt::zero_pad(day.month(), 2) + rt::zero_pad(day.year() % 100, 2) + ".DBF";
}

void backup_page() {
  page("BACKUP",
       {
           {8, " Cópia de segurança do Z-MAB"},
           {10, "  Diariamente deverá ser feita uma cópia de segurança do Z-MAB/VUR,"},
           {12, "para que possa ser mantida a integridade da base de dados."},
           {14, "  O BACKUP copia para o drive A: um arquivo com o nome MIDAR" + std::string(kMidarCode) + "."},
           {16, "  É gravado no HD na subpasta BACKUP um arquivo com o nome"},
           {18, "MDDMMAA.DBF, onde:"},
           {20, "  M  - MIDAR"},
           {22, "  DD - Dia"},
           {24, "  MM - Mês"},
           {26, "  AA - Ano"},
           {28, "  O BACKUP hoje seria " + backup_file_name(rt::today())},
       });
}

// Shown for the quantity cells of the entry grids.
void quantidade_page() { page("Quantidade", {{8, " Digitar a Quantidade de Procedimento/SubGrupo/Complexidade"}}); }

void viewer_page() {
  // No title: the four lines stand in the middle of the window.
  constexpr std::string_view kLines[] = {
      "Você Está Visualizando o arquivo que pode ser Impresso pelo WORD.",
      "Todos os arquivos säo gerados no formato relNNN.DOC.",
      "Onde: NNN é o número do geratório no menu.",
      "Ex.: REL101.DOC.",
  };
  // The four lines go on rows 15, 17, 19 and 21. Each is centred in 69 columns starting at column
  // 5, which is the width inside the frame.
  int row = 15;
  for (std::string_view text : kLines) {
    con::say(row, kBodyCol, rt::center(rt::cp(text), 69));
    row += 2;
  }
}

}  // namespace help
}  // namespace zmab

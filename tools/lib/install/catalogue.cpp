/*
 * Holds fixed reference tables built in code: procedure subgroups with their phrase starts and
 * word pools, groups, equivalences, special procedure codes, services, occupations,
 * municipalities, unit kinds and place names. Each accessor builds its table once, as a
 * function-local static, on its first call. It then returns a const reference that stays valid for
 * the rest of the program, and the const char* words point at string literals. The tables refer to
 * one another by code. Subgroups name pool keys, and unit kinds list subgroup, service and
 * occupation codes. Specials begin with a subgroup code. Changing a code in one table therefore
 * means changing it wherever it is referenced.
 */
#include "catalogue.h"

#include <map>
#include <stdexcept>

namespace install::catalogue {

// Each entry gives, in order: a four-character code, a name, a two-character field, a
// one-character field, a list of phrase starts, a key for pool(), a count, a six-character service
// code or empty, and a list of occupation codes that may be empty. The first two characters of
// each code name an entry of groups(), and every pool key used here has a list in pool(). A
// non-empty service code is a service of services() followed by one of its class codes; for
// example, "145001" is service 145, class 001.
const std::vector<Subgroup>& subgroups() {
  // Codes, names and financing follow the shape of the national procedure
  // table: group (2 digits), subgroup (2), form of organisation (2), procedure (3).
  static const std::vector<Subgroup> s = {
      {"0101", "Açöes coletivas/individuais em saúde", "01", "1",
       {"ATIVIDADE EDUCATIVA EM", "VISITA DOMICILIAR PARA", "ORIENTAÇÄO SOBRE", "AÇÄO COLETIVA DE"}, "action", 5, "", {"000000", "515105", "223505"}},
      {"0102", "Vigiläncia em saúde", "07", "1",
       {"INSPEÇÄO SANITARIA DE", "LICENCIAMENTO SANITARIO DE", "INVESTIGAÇÄO DE", "CADASTRO DE"}, "action", 3, "", {}},
      {"0201", "Coleta de material", "06", "2",
       {"COLETA DE MATERIAL DE", "BIOPSIA DE", "PUNÇÄO ASPIRATIVA DE"}, "body", 3, "", {}},
      {"0202", "Diagnóstico em laboratório clínico", "06", "2",
       {"DOSAGEM DE", "PESQUISA DE", "DETERMINAÇÄO DE", "CONTAGEM DE"}, "lab", 12, "145001", {}},
      {"0203", "Diagnóstico por anatomia patológica e citopatologia", "06", "2",
       {"EXAME ANATOMO-PATOLOGICO DE", "EXAME CITOPATOLOGICO DE", "IMUNO-HISTOQUIMICA DE"}, "body", 3, "120001", {}},
      {"0204", "Diagnóstico por radiologia", "06", "2",
       {"RADIOGRAFIA DE", "RADIOGRAFIA CONTRASTADA DE", "RADIOGRAFIA EM DUAS INCIDENCIAS DE"}, "body", 5, "121001", {"225320"}},
      {"0205", "Diagnóstico por ultrassonografia", "06", "2",
       {"ULTRASSONOGRAFIA DE", "ULTRASSONOGRAFIA DOPPLER DE", "ECOGRAFIA DE"}, "body", 4, "121002", {"225320"}},
      {"0206", "Diagnóstico por tomografia", "06", "3",
       {"TOMOGRAFIA COMPUTADORIZADA DE", "ANGIOTOMOGRAFIA DE"}, "body", 2, "121003", {"225320"}},
      {"0207", "Diagnóstico por ressonäncia magnética", "06", "3",
       {"RESSONANCIA MAGNETICA DE", "ANGIORRESSONANCIA DE"}, "body", 2, "121004", {"225320"}},
      {"0208", "Diagnóstico por medicina nuclear in vivo", "06", "3",
       {"CINTILOGRAFIA DE", "ESTUDO RADIOISOTOPICO DE"}, "body", 1, "", {}},
      {"0209", "Diagnóstico por endoscopia", "06", "2",
       {"ENDOSCOPIA DE", "VIDEOENDOSCOPIA DE", "BIOPSIA ENDOSCOPICA DE"}, "digestive", 2, "", {}},
      {"0211", "Métodos diagnósticos em especialidades", "06", "2",
       {"ELETROCARDIOGRAMA", "AVALIAÇÄO FUNCIONAL EM", "TESTE DE ESFORÇO", "MONITORAMENTO EM"}, "body", 4, "122001", {}},
      {"0212", "Diagnóstico e procedimentos especiais em hemoterapia", "06", "3",
       {"TRIAGEM HEMATOLOGICA PARA", "FENOTIPAGEM DE", "PROVA DE COMPATIBILIDADE PARA", "IRRADIAÇÄO DE HEMOCOMPONENTE PARA"}, "lab", 2, "128001", {}},
      {"0213", "Diagnóstico em vigiläncia epidemiológica e ambiental", "07", "1",
       {"ANALISE DE", "PESQUISA LABORATORIAL DE"}, "lab", 1, "", {}},
      {"0214", "Diagnóstico por teste rápido", "01", "1",
       {"TESTE RAPIDO PARA", "TESTE RAPIDO DE"}, "lab", 2, "", {}},
      {"0301", "Consultas / Atendimentos / Acompanhamentos", "06", "2",
       {"CONSULTA DE PROFISSIONAIS DE NIVEL SUPERIOR EM", "ATENDIMENTO EM", "ACOMPANHAMENTO DE", "CONSULTA MEDICA EM"}, "clinic", 8, "", {"225125", "225142"}},
      {"0302", "Fisioterapia", "06", "2",
       {"ATENDIMENTO FISIOTERAPEUTICO EM", "REABILITAÇÄO DE"}, "clinic", 3, "135001", {"223605"}},
      {"0303", "Tratamentos clínicos (outras especialidades)", "06", "2",
       {"TRATAMENTO DE", "TRATAMENTO CLINICO DE", "TERAPIA DE"}, "clinic", 5, "", {}},
      {"0304", "Tratamento em oncologia", "04", "3",
       {"QUIMIOTERAPIA DE", "RADIOTERAPIA DE", "HORMONIOTERAPIA DE"}, "clinic", 3, "132001", {}},
      {"0305", "Tratamento em nefrologia", "04", "3",
       {"HEMODIALISE EM", "DIALISE PERITONEAL EM", "TREINAMENTO DE PACIENTE EM"}, "clinic", 1, "130001", {}},
      {"0306", "Hemoterapia", "06", "3",
       {"TRANSFUSÄO DE", "COLETA DE SANGUE PARA", "AFERESE DE"}, "lab", 1, "128001", {}},
      {"0307", "Tratamentos odontológicos", "01", "1",
       {"RESTAURAÇÄO DE", "EXODONTIA DE", "TRATAMENTO ENDODONTICO DE", "RASPAGEM DE"}, "dental", 4, "114001", {"223208"}},
      {"0308", "Tratamento de lesöes, envenenamentos e outros", "06", "2",
       {"TRATAMENTO DE LESÄO DE", "CURATIVO DE", "TRATAMENTO DE INTOXICAÇÄO POR"}, "body", 2, "", {}},
      {"0309", "Terapias especializadas", "05", "2",
       {"TERAPIA EM", "SESSÄO DE TERAPIA EM", "OXIGENOTERAPIA EM"}, "clinic", 2, "", {}},
      {"0310", "Parto e nascimento", "06", "2",
       {"ASSISTENCIA AO PARTO EM", "ATENDIMENTO AO RECEM-NASCIDO EM"}, "clinic", 1, "116001", {"225250"}},
      {"0401", "Pequenas cirurgias e cirurgias de pele, tecido subcutäneo e mucosa", "06", "2",
       {"EXCISÄO DE LESÄO DE", "DRENAGEM DE ABSCESSO DE", "SUTURA DE", "CAUTERIZAÇÄO DE"}, "body", 3, "150001", {"225225"}},
      {"0404", "Cirurgia das vias aéreas superiores, da face, da cabeça e do pescoço", "06", "2",
       {"SEPTOPLASTIA", "AMIGDALECTOMIA", "EXERESE DE TUMOR DE"}, "body", 2, "150001", {"225225"}},
      {"0405", "Cirurgia do aparelho da visäo", "04", "3",
       {"FACECTOMIA", "CORREÇÄO CIRURGICA DE", "TRATAMENTO CIRURGICO DE"}, "eye", 2, "131001", {"225265"}},
      {"0407", "Cirurgia do aparelho digestivo, órgäos anexos e parede abdominal", "06", "2",
       {"HERNIOPLASTIA", "COLECISTECTOMIA", "RESSECÇÄO DE", "SUTURA DE"}, "digestive", 2, "150001", {"225225", "225151"}},
      {"0409", "Cirurgia do aparelho geniturinário", "06", "2",
       {"VASECTOMIA", "POSTECTOMIA", "TRATAMENTO CIRURGICO DE", "EXERESE DE LESÄO DE"}, "genito", 2, "150001", {"225225"}},
      {"0414", "Bucomaxilofacial", "06", "2",
       {"TRATAMENTO CIRURGICO DE FRATURA DE", "RECONSTRUÇÄO DE", "EXERESE DE CISTO DE"}, "jaw", 1, "114002", {"223208"}},
      {"0417", "Anestesiologia", "06", "2",
       {"ANESTESIA REGIONAL EM", "SEDAÇÄO EM"}, "sedation", 1, "", {"225151"}},
      {"0418", "Cirurgia em nefrologia", "04", "3",
       {"CONFECÇÄO DE FISTULA ARTERIOVENOSA EM", "IMPLANTE DE CATETER EM"}, "body", 1, "130001", {}},
      {"0501", "Coleta e exames para fins de doaçäo de órgäos, tecidos e células", "04", "3",
       {"COLETA DE", "EXAME DE HISTOCOMPATIBILIDADE PARA", "TIPIFICAÇÄO DE"}, "lab", 1, "", {}},
      {"0503", "Açöes relacionadas à doaçäo de órgäos e tecidos para transplante", "04", "3",
       {"MANUTENÇÄO HEMODINAMICA DE", "ENTREVISTA FAMILIAR PARA"}, "action", 1, "", {}},
      {"0506", "Acompanhamento e intercorrências no pré e pós-transplante", "04", "3",
       {"ACOMPANHAMENTO DE PACIENTE POS-TRANSPLANTE DE", "TRATAMENTO DE INTERCORRENCIA EM"}, "body", 1, "", {}},
      {"0601", "Medicamentos de dispensaçäo excepcional", "02", "0",
       {"DISPENSAÇÄO DE", "FORNECIMENTO DE"}, "drug", 3, "", {}},
      {"0602", "Medicamentos estratégicos", "02", "0",
       {"DISPENSAÇÄO DE", "FORNECIMENTO DE"}, "drug", 2, "", {}},
      {"0603", "Medicamentos de ämbito hospitalar e urgência", "02", "0",
       {"ADMINISTRAÇÄO DE", "DISPENSAÇÄO HOSPITALAR DE"}, "drug", 2, "", {}},
      {"0604", "Componente especializado da assistência farmacêutica", "02", "0",
       {"DISPENSAÇÄO ESPECIALIZADA DE", "FORNECIMENTO CONTINUO DE"}, "drug", 3, "", {}},
      {"0701", "Orteses, próteses e materiais especiais näo relacionados ao ato cirúrgico", "06", "2",
       {"CONCESSÄO DE", "MANUTENÇÄO DE", "ADAPTAÇÄO DE"}, "opm", 3, "123001", {}},
      {"0702", "Orteses, próteses e materiais especiais relacionados ao ato cirúrgico", "06", "3",
       {"IMPLANTE DE", "FORNECIMENTO CIRURGICO DE"}, "implant", 2, "", {}},
      {"0801", "Açöes relacionadas ao estabelecimento", "03", "0",
       {"INCENTIVO A", "MANUTENÇÄO DE SERVIÇO DE"}, "action", 1, "", {}},
      {"0803", "Autorizaçäo / regulaçäo", "06", "0",
       {"AUTORIZAÇÄO DE", "REGULAÇÄO DE"}, "action", 1, "", {}},
      {"4001", "Programas municipais da capital", "05", "1",
       {"PROGRAMA MUNICIPAL DE", "AÇÄO MUNICIPAL DE"}, "program", 1, "", {}},
      {"4002", "Projetos especiais da capital", "06", "2",
       {"PROJETO ESPECIAL DE", "MUTIRÄO DE"}, "program", 1, "", {}},
  };
  // Entries are kept in ascending code order, from 0101 to 4002. Later calls return the same
  // vector, so that order is the same on every call.
  return s;
}

// Returns the word list whose key the subgroups carry. The lookup is exact, so case and spelling
// must match the key. Pools are independent of each other: one word may appear in several, such as
// TUBERCULOSE in lab and clinic, or ESOFAGO in body and digestive.
const std::vector<const char*>& pool(const std::string& name) {
  // The map is built once, on the first call, and keeps the pools sorted by name; each lookup is a
  // logarithmic search by that exact name.
  static const std::map<std::string, std::vector<const char*>> pools = {
      {"body",
       {"TORAX", "ABDOMEN TOTAL", "ABDOMEN SUPERIOR", "CRANIO", "COLUNA CERVICAL", "COLUNA LOMBO-SACRA",
        "COLUNA TORACICA", "JOELHO", "OMBRO", "PUNHO", "MÄO", "PE", "TORNOZELO", "BACIA", "FEMUR", "BRAÇO",
        "ANTEBRAÇO", "COTOVELO", "QUADRIL", "PESCOÇO", "TIREOIDE", "MAMA", "PROSTATA", "APARELHO URINARIO",
        "VIAS BILIARES", "FIGADO", "PANCREAS", "BAÇO", "RINS", "BEXIGA", "UTERO", "OVARIOS", "TESTICULOS",
        "PELE", "FACE", "SEIOS DA FACE", "OUVIDO", "OLHO", "ORBITA", "CORAÇÄO", "AORTA", "CAROTIDAS",
        "VASOS DOS MEMBROS INFERIORES", "VASOS DOS MEMBROS SUPERIORES", "ESOFAGO", "ESTOMAGO", "DUODENO",
        "COLON", "RETO", "LARINGE", "FARINGE", "ARTICULAÇÄO TEMPORO-MANDIBULAR", "CALCANEO", "CLAVICULA"}},
      {"lab",
       {"GLICOSE", "COLESTEROL TOTAL", "COLESTEROL HDL", "TRIGLICERIDEOS", "UREIA", "CREATININA", "ACIDO URICO",
        "HEMOGLOBINA GLICOSILADA", "POTASSIO", "SODIO", "CALCIO", "FERRITINA", "FERRO SERICO", "TRANSAMINASE TGO",
        "TRANSAMINASE TGP", "BILIRRUBINA TOTAL", "FOSFATASE ALCALINA", "AMILASE", "TSH", "T4 LIVRE",
        "VITAMINA B12", "ACIDO FOLICO", "PROTEINA C REATIVA", "HEMOGRAMA COMPLETO", "PLAQUETAS", "RETICULOCITOS",
        "HIV", "SIFILIS", "HEPATITE B", "HEPATITE C", "TOXOPLASMOSE", "RUBEOLA", "CITOMEGALOVIRUS", "DENGUE",
        "ZIKA", "CHIKUNGUNYA", "TUBERCULOSE", "HANSENIASE", "LEISHMANIOSE", "MALARIA", "GRAVIDEZ",
        "ANTIGENO PROSTATICO ESPECIFICO", "ELETROFORESE DE PROTEINAS", "GRUPO SANGUINEO", "FATOR RH",
        "COAGULOGRAMA", "ANTICORPOS IRREGULARES", "ESTREPTOCOCOS", "PARASITOS NAS FEZES", "SANGUE OCULTO"}},
      {"clinic",
       {"ATENÇÄO BASICA", "ATENÇÄO ESPECIALIZADA", "CARDIOLOGIA", "PEDIATRIA", "GINECOLOGIA", "OBSTETRICIA",
        "ORTOPEDIA", "NEUROLOGIA", "PSIQUIATRIA", "DERMATOLOGIA", "ENDOCRINOLOGIA", "PNEUMOLOGIA",
        "GASTROENTEROLOGIA", "UROLOGIA", "OFTALMOLOGIA", "OTORRINOLARINGOLOGIA", "REUMATOLOGIA", "GERIATRIA",
        "HIPERTENSÄO ARTERIAL", "DIABETES MELLITUS", "ASMA", "DOENÇA PULMONAR OBSTRUTIVA CRONICA",
        "INSUFICIENCIA CARDIACA", "DOR CRONICA", "OBESIDADE", "TABAGISMO", "SAUDE MENTAL", "SAUDE DO TRABALHADOR",
        "GESTANTE DE ALTO RISCO", "PUERICULTURA", "PACIENTE ACAMADO", "TUBERCULOSE", "HANSENIASE",
        "NEOPLASIA DE MAMA", "NEOPLASIA DE PROSTATA", "NEOPLASIA DE COLO UTERINO", "LINFOMA", "LEUCEMIA",
        "INSUFICIENCIA RENAL CRONICA", "LESÄO MEDULAR", "AMPUTAÇÄO", "PARALISIA CEREBRAL"}},
      {"drug",
       {"ADALIMUMABE 40 MG", "ALENDRONATO 70 MG", "AZATIOPRINA 50 MG", "BETAINTERFERONA 1A", "CICLOSPORINA 100 MG",
        "CLOZAPINA 100 MG", "DONEPEZILA 10 MG", "ETANERCEPTE 50 MG", "FINGOLIMODE 0,5 MG", "GABAPENTINA 300 MG",
        "INSULINA GLARGINA 100 UI", "LEFLUNOMIDA 20 MG", "MESALAZINA 800 MG", "METOTREXATO 25 MG",
        "MICOFENOLATO 500 MG", "OLANZAPINA 10 MG", "QUETIAPINA 100 MG", "RISPERIDONA 2 MG", "SOMATROPINA 4 UI",
        "TACROLIMO 1 MG", "TOPIRAMATO 50 MG", "VIGABATRINA 500 MG", "ZIPRASIDONA 80 MG", "ISONIAZIDA 100 MG",
        "RIFAMPICINA 300 MG", "DAPSONA 100 MG", "ZIDOVUDINA 100 MG", "TENOFOVIR 300 MG", "ALBENDAZOL 400 MG",
        "IVERMECTINA 6 MG", "CEFTRIAXONA 1 G", "DIPIRONA 500 MG/ML", "ENOXAPARINA 40 MG", "HEPARINA 5000 UI",
        "OMEPRAZOL 40 MG", "ONDANSETRONA 8 MG", "AMOXICILINA 500 MG", "BENZILPENICILINA 1.200.000 UI"}},
      {"opm",
       {"CADEIRA DE RODAS ADULTO", "CADEIRA DE RODAS INFANTIL", "ANDADOR ARTICULADO", "MULETA AXILAR",
        "BENGALA CANADENSE", "PROTESE AUDITIVA", "OCULOS DE CORREÇÄO", "PROTESE DENTARIA TOTAL",
        "PROTESE PARCIAL REMOVIVEL", "ORTESE PARA MEMBRO INFERIOR", "ORTESE PARA MEMBRO SUPERIOR",
        "COLETE DE IMOBILIZAÇÄO", "PALMILHA ORTOPEDICA", "CALÇADO ORTOPEDICO", "BOLSA DE COLOSTOMIA",
        "CADEIRA DE BANHO", "ALMOFADA DE POSICIONAMENTO", "PROTESE MAMARIA EXTERNA", "OCULOS ESPECIAIS"}},
      {"implant",
       {"LENTE INTRAOCULAR", "PARAFUSO CORTICAL", "PLACA DE COMPRESSÄO", "PROTESE DE QUADRIL", "PROTESE DE JOELHO",
        "STENT CORONARIO", "MARCAPASSO", "TELA CIRURGICA", "CATETER VENOSO CENTRAL", "FIO DE KIRSCHNER",
        "HASTE INTRAMEDULAR", "ENXERTO OSSEO", "VALVULA CARDIACA", "DERIVAÇÄO VENTRICULO-PERITONEAL"}},
      {"digestive",
       {"ESOFAGO", "ESTOMAGO", "DUODENO", "COLON", "RETO", "VIAS BILIARES", "INTESTINO DELGADO", "APENDICE",
        "PAREDE ABDOMINAL", "REGIÄO INGUINAL", "REGIÄO UMBILICAL", "CANAL ANAL", "FIGADO", "PANCREAS", "BAÇO"}},
      {"eye",
       {"CATARATA", "GLAUCOMA", "ESTRABISMO", "PTERIGIO", "RETINA", "VITREO", "CORNEA", "PALPEBRA",
        "VIAS LACRIMAIS", "CONJUNTIVA", "ORBITA", "IRIS"}},
      {"genito",
       {"BEXIGA", "URETRA", "PROSTATA", "RIM", "URETER", "TESTICULO", "HIDROCELE", "VARICOCELE", "PENIS",
        "COLO UTERINO", "VULVA", "PERINEO"}},
      {"sedation",
       {"PROCEDIMENTOS ENDOSCOPICOS", "EXAMES DE IMAGEM", "ODONTOLOGIA", "PEDIATRIA", "OFTALMOLOGIA",
        "PEQUENAS CIRURGIAS", "PACIENTE COM DEFICIENCIA", "CARDIOVERSÄO"}},
      {"action",
       {"PROMOÇÄO DA SAUDE", "ALIMENTAÇÄO SAUDAVEL", "PRATICAS CORPORAIS", "SAUDE BUCAL", "PREVENÇÄO DE ACIDENTES",
        "CONTROLE DO TABAGISMO", "SAUDE SEXUAL E REPRODUTIVA", "ALEITAMENTO MATERNO", "IMUNIZAÇÄO",
        "CONTROLE DE VETORES", "ESTABELECIMENTOS DE SAUDE", "SERVIÇOS DE ALIMENTAÇÄO", "AGUA PARA CONSUMO HUMANO",
        "SURTOS E EPIDEMIAS", "OBITOS INFANTIS", "DOENÇAS DE NOTIFICAÇÄO COMPULSORIA", "GESTANTES",
        "IDOSOS", "ESCOLARES", "TRABALHADORES", "TRANSPLANTE RENAL", "TRANSPLANTE DE CORNEA", "CONSULTAS ESPECIALIZADAS",
        "EXAMES DE ALTO CUSTO", "LEITOS DE RETAGUARDA"}},
      {"dental",
       {"DENTE PERMANENTE ANTERIOR", "DENTE PERMANENTE POSTERIOR", "DENTE DECIDUO", "CANINO INCLUSO",
        "TERCEIRO MOLAR", "RAIZ RESIDUAL", "DENTE PERMANENTE COM TRES OU MAIS RAIZES", "DENTE PERMANENTE BIRRADICULAR",
        "DENTE PERMANENTE UNIRRADICULAR", "DENTE DECIDUO ANTERIOR", "DENTE DECIDUO POSTERIOR", "SEXTANTE",
        "DENTE EM PACIENTE COM NECESSIDADES ESPECIAIS", "DENTE COM LESÄO PERIAPICAL"}},
      {"jaw", {"MANDIBULA", "MAXILA", "ARCO ZIGOMATICO", "OSSOS NASAIS", "ARTICULAÇÄO TEMPORO-MANDIBULAR", "SOALHO DE ORBITA"}},
      {"program",
       {"SAUDE NA ESCOLA", "CUIDADO AO IDOSO", "SAUDE DA MULHER", "SAUDE DO HOMEM", "SAUDE MENTAL NA COMUNIDADE",
        "CONSULTORIO NA RUA", "ATENÇÄO DOMICILIAR", "CIRURGIAS DE CATARATA", "EXAMES DE IMAGEM",
        "CONSULTAS DE ESPECIALIDADES", "REABILITAÇÄO INTEGRAL", "PREVENÇÄO DO CANCER"}},
  };
  auto it = pools.find(name);
  // An unknown name throws std::out_of_range, with the name in its message, instead of returning
  // an empty list. A misspelt pool key therefore shows up at the first lookup of that key rather
  // than as a silent empty pool.
  if (it == pools.end()) throw std::out_of_range("no word pool " + name);
  return it->second;
}

// Holds fourteen phrases in one unkeyed list, tied to no pool or subgroup; some of them carry
// their own parentheses.
const std::vector<const char*>& qualifiers() {
  static const std::vector<const char*> q = {"EM ADULTO", "EM PEDIATRIA", "EM IDOSO", "EM GESTANTE",
                                             "(POR SESSÄO)", "(POR DIA)", "EM AMBULATORIO", "EM DOMICILIO",
                                             "DE URGENCIA", "DE REVISÄO", "COMPLEMENTAR", "DE CONTROLE",
                                             "EM HOSPITAL DIA", "(ACOMPANHAMENTO)"};
  return q;
}

// Holds nine two-character group codes. Every code here is the first two characters of at least
// one subgroup code in subgroups(), and every subgroup code begins with one of them. A subgroup in
// a new group therefore also needs a row here.
const std::vector<Group>& groups() {
  static const std::vector<Group> g = {
      {"01", "Açöes de promoçäo e prevençäo em saúde"},
      {"02", "Procedimentos com finalidade diagnóstica"},
      {"03", "Procedimentos clínicos"},
      {"04", "Procedimentos cirúrgicos"},
      {"05", "Transplantes de órgäos, tecidos e células"},
      {"06", "Medicamentos"},
      {"07", "Orteses, próteses e materiais especiais"},
      {"08", "Açöes complementares da atençäo à saúde"},
      {"40", "Programas municipais de saúde"},
  };
  return g;
}

// Each row names a subgroup of subgroups(), then repeats the one-character field that subgroup
// carries (all eight give 3, as those subgroups do), then a habilitation code and a kind letter.
// The E rows leave the habilitation empty, and the H rows give a four-character code. Rows are
// ordered by subgroup code.
const std::vector<Equivalence>& equivalences() {
  // The habilitations are those the procedures of these subgroups ask for
  // (s_paha); tomography and magnetic resonance go by equivalence.
  static const std::vector<Equivalence> e = {
      {"0206", "3", "", "E"},     {"0207", "3", "", "E"},     {"0212", "3", "0901", "H"}, {"0304", "3", "1706", "H"},
      {"0305", "3", "1501", "H"}, {"0306", "3", "0901", "H"}, {"0405", "3", "1304", "H"}, {"0418", "3", "1501", "H"},
  };
  return e;
}

// Each row holds a nine-digit code, a name, a six-character field, a one-character field, a short
// text field, an amount, a six-character service code or empty, a list of occupation codes, and a
// flag. The first four digits of every code are a subgroup code in subgroups(); for example,
// 040505037 falls under 0405. The codes are unique but not sorted.
const std::vector<Special>& specials() {
  // The codes the program's rules name, with what makes each one a case.
  static const std::vector<Special> s = {
      {"030101006", "CONSULTA MEDICA EM ATENÇÄO BASICA", "010000", "1", "N", 10.00, "", {"225125", "225142", "225124"}, false},
      {"030101007", "CONSULTA MEDICA EM ATENÇÄO ESPECIALIZADA", "060000", "2", "N", 10.00, "", {"225120", "225250", "225265"}, false},
      {"030101002", "CONSULTA DE ENFERMAGEM", "010000", "1", "N", 6.30, "", {"000000", "223505"}, false},
      {"020502004", "ULTRASSONOGRAFIA DE ABDOMEN TOTAL", "060000", "2", "N", 37.95, "121002", {}, false},
      {"020101014", "BIOPSIA DE PROSTATA (PREPARO PARA CIRURGIA ELETIVA)", "040043", "2", "N", 105.00, "", {}, true},
      {"020301008", "EXAME ANATOMO-PATOLOGICO PARA CIRURGIA ELETIVA", "040043", "2", "", 40.78, "120001", {}, true},
      {"020403018", "MAMOGRAFIA BILATERAL PARA RASTREAMENTO", "040043", "2", "N", 45.00, "121001", {}, true},
      {"021102001", "AVALIAÇÄO PRE-OPERATORIA EM CARDIOLOGIA", "040043", "2", "", 30.00, "", {}, true},
      {"021102002", "ELETROCARDIOGRAMA PRE-OPERATORIO", "040043", "2", "N", 5.15, "", {}, true},
      {"030401051", "QUIMIOTERAPIA PALIATIVA DE NEOPLASIA DE MAMA", "040043", "3", "", 571.50, "132001", {}, true},
      {"040505037", "FACECTOMIA COM IMPLANTE DE LENTE INTRAOCULAR", "040043", "3", "S", 771.60, "131001", {"225265"}, true},
      {"040701012", "HERNIOPLASTIA INGUINAL UNILATERAL", "040043", "2", "1", 339.55, "150001", {"225225"}, true},
      {"040902040", "VASECTOMIA", "040043", "2", "2", 306.00, "150001", {"225225"}, true},
      {"040401015", "AMIGDALECTOMIA COM ADENOIDECTOMIA", "040043", "2", "3", 294.60, "150001", {"225225"}, true},
      {"040702011", "COLECISTECTOMIA VIDEOLAPAROSCOPICA (LISTA ELETIVA)", "040043", "3", "N", 896.60, "150001", {"225225"}, true},
      {"060101001", "DISPENSAÇÄO DE ADALIMUMABE 40 MG", "020000", "0", "N", 2890.00, "", {}, false},
      {"060201001", "DISPENSAÇÄO DE ISONIAZIDA 100 MG", "020000", "0", "N", 0.12, "", {}, false},
      {"060301001", "ADMINISTRAÇÄO DE ENOXAPARINA 40 MG", "020000", "0", "N", 8.90, "", {}, false},
      {"060401001", "DISPENSAÇÄO ESPECIALIZADA DE TACROLIMO 1 MG", "020000", "0", "N", 1.10, "", {}, false},
      {"080301007", "AUTORIZAÇÄO DE CONSULTAS ESPECIALIZADAS", "060000", "0", "N", 0.00, "", {}, false},
      {"080301008", "AUTORIZAÇÄO DE EXAMES DE ALTO CUSTO", "060000", "0", "N", 0.00, "", {}, false},
      {"080301013", "REGULAÇÄO DE LEITOS DE RETAGUARDA", "060000", "0", "N", 0.00, "", {}, false},
      {"080301014", "REGULAÇÄO DE TRANSPLANTE RENAL", "060000", "0", "N", 0.00, "", {}, false},
      {"021201001", "TRIAGEM HEMATOLOGICA DE DOADOR DE SANGUE", "060000", "3", "N", 12.00, "128001", {}, false},
      {"021202001", "FENOTIPAGEM DE SISTEMA RH-HR", "060000", "3", "N", 10.00, "128001", {}, false},
      {"030601001", "TRANSFUSÄO DE CONCENTRADO DE HEMACIAS", "060000", "3", "N", 8.39, "128001", {}, false},
      {"030602001", "AFERESE DE PLAQUETAS", "060000", "3", "N", 341.50, "128001", {}, false},
      {"050101001", "COLETA DE SANGUE PARA EXAME DE HISTOCOMPATIBILIDADE", "040000", "3", "N", 23.00, "", {}, false},
      {"400101001", "PROGRAMA MUNICIPAL DE SAUDE NA ESCOLA", "050000", "1", "N", 3.50, "", {}, false},
      {"400201001", "MUTIRÄO DE CIRURGIAS DE CATARATA", "060000", "2", "N", 150.00, "", {}, false},
      {"010101001", "ATIVIDADE EDUCATIVA EM GRUPO NA ATENÇÄO BASICA", "010000", "1", "N", 0.00, "", {"000000", "515105"}, false},
      {"010201001", "INSPEÇÄO SANITARIA DE ESTABELECIMENTOS DE SAUDE", "070000", "1", "N", 0.00, "", {}, false},
      {"030701001", "RESTAURAÇÄO DE DENTE PERMANENTE ANTERIOR", "010000", "1", "N", 0.00, "114001", {"223208"}, false},
      {"070101001", "CONCESSÄO DE CADEIRA DE RODAS ADULTO", "050000", "2", "N", 571.90, "123001", {}, false},
      {"080101001", "INCENTIVO A MANUTENÇÄO DE SERVIÇO DE SAUDE", "030000", "0", "N", 100.00, "", {}, false},
  };
  // The closing flag is true on exactly the eleven rows whose third field is 040043, and false on
  // all the others. Several amounts are 0.00, so a zero amount is an ordinary value in this list.
  // Every non-empty service code joins a service and a class found in services().
  return s;
}

// Each service has a three-digit code, a name and its classes, each class being a three-digit code
// with a name. Other tables refer to a class by joining the two codes into six characters, so
// service 121 with class 004 gives 121004. Services are in ascending code order, and class codes
// start again at 001 within each service.
const std::vector<Service>& services() {
  static const std::vector<Service> s = {
      {"105", "SERVIÇO DE ATENÇÄO CARDIOVASCULAR / CARDIOLOGIA",
       {{"001", "CARDIOLOGIA CLINICA"}, {"002", "DIAGNOSTICO EM CARDIOLOGIA"}}},
      {"114", "SERVIÇO DE ATENÇÄO EM SAUDE BUCAL",
       {{"001", "SAUDE BUCAL NA ATENÇÄO BASICA"}, {"002", "CIRURGIA BUCOMAXILOFACIAL"}, {"003", "ENDODONTIA"}}},
      {"116", "SERVIÇO DE ATENÇÄO AO PRE-NATAL, PARTO E NASCIMENTO",
       {{"001", "ACOMPANHAMENTO DO PRE-NATAL DE RISCO HABITUAL"}, {"002", "PRE-NATAL DE ALTO RISCO"}}},
      {"120", "SERVIÇO DE DIAGNOSTICO POR ANATOMIA PATOLOGICA E/OU CITOPATOLOGIA",
       {{"001", "EXAMES ANATOMOPATOLOGICOS"}, {"002", "EXAMES CITOPATOLOGICOS"}}},
      {"121", "SERVIÇO DE DIAGNOSTICO POR IMAGEM",
       {{"001", "RADIOLOGIA"}, {"002", "ULTRASSONOGRAFIA"}, {"003", "TOMOGRAFIA COMPUTADORIZADA"},
        {"004", "RESSONANCIA MAGNETICA"}}},
      {"122", "SERVIÇO DE DIAGNOSTICO POR METODOS GRAFICOS DINAMICOS",
       {{"001", "EXAME ELETROCARDIOGRAFICO"}, {"002", "EXAME ELETROENCEFALOGRAFICO"}}},
      {"123", "SERVIÇO DE DISPENSAÇÄO DE ORTESES, PROTESES E MATERIAIS ESPECIAIS",
       {{"001", "OPM EM REABILITAÇÄO"}, {"002", "OPM AUDITIVA"}}},
      {"128", "SERVIÇO DE HEMOTERAPIA", {{"001", "MEDICINA TRANSFUSIONAL"}, {"002", "HEMOCENTRO"}}},
      {"130", "SERVIÇO DE ATENÇÄO A DOENÇA RENAL CRONICA", {{"001", "HEMODIALISE"}, {"002", "DIALISE PERITONEAL"}}},
      {"131", "SERVIÇO DE OFTALMOLOGIA", {{"001", "CIRURGIA OFTALMOLOGICA"}, {"002", "DIAGNOSTICO EM OFTALMOLOGIA"}}},
      {"132", "SERVIÇO DE ONCOLOGIA", {{"001", "QUIMIOTERAPIA"}, {"002", "RADIOTERAPIA"}}},
      {"135", "SERVIÇO DE REABILITAÇÄO",
       {{"001", "REABILITAÇÄO FISICA"}, {"002", "REABILITAÇÄO AUDITIVA"}, {"003", "REABILITAÇÄO VISUAL"}}},
      {"140", "SERVIÇO DE URGENCIA E EMERGENCIA", {{"001", "PRONTO ATENDIMENTO CLINICO"}, {"002", "PRONTO SOCORRO GERAL"}}},
      {"145", "SERVIÇO DE DIAGNOSTICO DE LABORATORIO CLINICO",
       {{"001", "EXAMES BIOQUIMICOS"}, {"002", "EXAMES HEMATOLOGICOS"}, {"003", "EXAMES MICROBIOLOGICOS"}}},
      {"150", "SERVIÇO DE CIRURGIA AMBULATORIAL", {{"001", "PEQUENAS CIRURGIAS"}, {"002", "CIRURGIA DE MEDIO PORTE"}}},
  };
  // Every six-character service code in subgroups(), specials() and unit_kinds() is built from a
  // service and a class found here. Removing a class or renumbering a service leaves those
  // references pointing at nothing.
  return s;
}

// Each row is a six-digit code kept as text, a name, and a small integer that is 1, 2 or 3 in
// every row here. Every occupation code listed in unit_kinds() is defined in this list.
const std::vector<Occupation>& occupations() {
  static const std::vector<Occupation> o = {
      {"225125", "Médico clínico", 1},
      {"225142", "Médico da estratégia de saúde da família", 1},
      {"225124", "Médico pediatra", 1},
      {"225250", "Médico ginecologista e obstetra", 1},
      {"225120", "Médico cardiologista", 3},
      {"225265", "Médico oftalmologista", 3},
      {"225320", "Médico em radiologia e diagnóstico por imagem", 3},
      {"225225", "Médico cirurgiäo geral", 3},
      {"225151", "Médico anestesiologista", 3},
      {"225133", "Médico psiquiatra", 3},
      {"223505", "Enfermeiro", 2},
      {"322205", "Técnico de enfermagem", 2},
      {"223208", "Cirurgiäo-dentista clínico geral", 2},
      {"223605", "Fisioterapeuta geral", 2},
      {"251510", "Psicólogo clínico", 2},
      {"223710", "Nutricionista", 2},
      {"221205", "Biomédico", 2},
      {"223405", "Farmacêutico", 2},
      {"515105", "Agente comunitário de saúde", 2},
      {"223810", "Fonoaudiólogo", 2},
      {"251605", "Assistente social", 2},
      {"324115", "Técnico em radiologia e imagenologia", 2},
  };
  return o;
}

// Holds twenty-four municipalities, each a four-character code and a name. The codes are held as
// text so their leading zeros stay, and they are unique and in ascending order.
const std::vector<Municipality>& municipalities() {
  static const std::vector<Municipality> m = {
      {"0010", "Quelvaria"},           {"0023", "Vila Serena"},         {"0037", "Porto das Garças"},
      {"0041", "Säo Bento do Tarvo"},  {"0055", "Monte Alegre do Norte"}, {"0069", "Rio Claro do Tarvo"},
      {"0072", "Campo Verde"},         {"0086", "Santa Luzia das Pedras"}, {"0090", "Pedra Branca"},
      {"0104", "Boa Vista do Sul"},    {"0118", "Lagoa Funda"},         {"0121", "Serra dos Ventos"},
      {"0135", "Nova Esperança do Tarvo"}, {"0149", "Alto Jatobá"},     {"0152", "Barra do Corrente"},
      {"0166", "Cachoeira Dourada do Tarvo"}, {"0170", "Palmeiras do Oeste"}, {"0183", "Ribeiräo Fundo"},
      {"0197", "Santa Rita do Vale"},  {"0200", "Três Pontes"},         {"0214", "Vargem Grande do Tarvo"},
      {"0228", "Itaquelva"},           {"0231", "Lajeado Novo"},        {"0245", "Morro Agudo do Tarvo"},
  };
  return m;
}

// Each kind holds a name, two two-character fields, two integers, and then the subgroup codes,
// six-character service codes and occupation codes its units draw on. Every subgroup code here
// exists in subgroups(), and every service code joins a service and a class of services().
const std::vector<UnitKind>& unit_kinds() {
  static const std::vector<UnitKind> k = {
      {"UNIDADE BASICA DE SAUDE", "02", "01", 40, 2,
       {"0101", "0214", "0301", "0307", "0202", "0401", "0308"},
       {"114001", "116001", "145001"},
       {"225125", "225142", "225124", "223505", "322205", "223208", "515105"}},
      {"CENTRO DE SAUDE", "02", "01", 15, 3,
       {"0101", "0102", "0214", "0301", "0302", "0307", "0202", "0211", "0401", "0308"},
       {"114001", "116001", "122001", "135001", "145001"},
       {"225125", "225142", "225250", "223505", "322205", "223208", "223605", "251510"}},
      {"POLICLINICA", "04", "01", 8, 6,
       {"0201", "0202", "0203", "0204", "0205", "0211", "0301", "0302", "0303", "0309", "0401", "0701"},
       {"105001", "105002", "120001", "121001", "121002", "122001", "123001", "135001", "145001"},
       {"225125", "225120", "225250", "225265", "225320", "223505", "223605", "251510", "324115"}},
      {"HOSPITAL MUNICIPAL", "05", "01", 4, 9,
       {"0201", "0202", "0204", "0205", "0206", "0209", "0211", "0301", "0303", "0308", "0310", "0401", "0404",
        "0407", "0409", "0417", "0603", "0702"},
       {"116001", "121001", "121002", "121003", "122001", "140001", "140002", "145001", "145002", "150001", "150002"},
       {"225125", "225225", "225151", "225250", "225320", "223505", "322205", "324115"}},
      {"LABORATORIO MUNICIPAL DE ANALISES CLINICAS", "39", "01", 4, 5,
       {"0201", "0202", "0213", "0214"},
       {"145001", "145002", "145003"},
       {"221205", "223405"}},
      {"CENTRO DE ESPECIALIDADES ODONTOLOGICAS", "36", "01", 3, 3,
       {"0307", "0414", "0204"},
       {"114001", "114002", "114003", "121001"},
       {"223208"}},
      {"CENTRO DE ATENÇÄO PSICOSSOCIAL", "70", "01", 3, 2,
       {"0101", "0301", "0303"},
       {},
       {"225133", "251510", "223505", "251605"}},
      {"CENTRO ESPECIALIZADO EM REABILITAÇÄO", "36", "03", 2, 3,
       {"0211", "0301", "0302", "0701"},
       {"123001", "123002", "135001", "135002", "135003"},
       {"223605", "223810", "225125"}},
      {"HOSPITAL FILANTROPICO", "05", "03", 3, 8,
       {"0202", "0204", "0205", "0206", "0207", "0208", "0211", "0304", "0305", "0405", "0407", "0409", "0418",
        "0702"},
       {"121001", "121002", "121003", "121004", "130001", "130002", "131001", "131002", "132001", "132002",
        "150001", "150002"},
       {"225125", "225225", "225151", "225265", "225320", "225120"}},
  };
  // The service list may be empty, as it is for the psychosocial centre, so code that reads it
  // must cope with no services. Every kind lists at least one subgroup and one occupation.
  return k;
}

// Place names in upper case, with no codes and no link to municipalities(); a name may still match
// a municipality's name, as VILA SERENA does.
const std::vector<const char*>& places() {
  static const std::vector<const char*> p = {
      "VILA SERENA", "JARDIM DAS ACACIAS", "BAIRRO ALTO", "VILA NOVA", "SÄO BENTO", "PARQUE DOS IPES",
      "JARDIM PRIMAVERA", "VILA DAS FLORES", "CENTRO", "MORRO DO SOL", "PORTO VELHO DO TARVO", "SANTA CLARA",
      "VILA OPERARIA", "JARDIM EUROPA", "CAMPO BELO", "RECANTO DAS AGUAS", "VILA ESPERANÇA", "BOA VISTA",
      "CONJUNTO HABITACIONAL QUELVA I", "CONJUNTO HABITACIONAL QUELVA II", "VILA MARIANA DO TARVO",
      "JARDIM AMERICA", "PARQUE INDUSTRIAL", "VILA SÄO JOSE", "SETOR NORTE", "SETOR SUL", "SETOR LESTE",
      "SETOR OESTE", "LAGOA SECA", "ALTO DA BOA VISTA", "VILA RICA", "JARDIM PLANALTO", "PEDREIRA",
      "VILA MILITAR", "CHACARA DAS PALMEIRAS", "RESIDENCIAL BURITIS", "NOVO HORIZONTE", "VILA CANAA",
      "JARDIM IMPERIAL", "BELA VISTA", "VILA ITATIAIA", "SÄO CRISTOVÄO", "VILA BRASILIA", "JARDIM GUANABARA",
      "VILA REDENÇÄO", "CIDADE JARDIM", "VILA PEDROSO", "JARDIM CURITIBA", "VILA CONCEIÇÄO", "PARQUE ATHENEU",
  };
  return p;
}

}  // namespace install::catalogue

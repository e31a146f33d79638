-- Sample registry of a records office.
--
-- The tables and columns are those the report library reads, plus the few a
-- host needs to make them meaningful (addresses, postcodes, departments,
-- internal documents). Declared types are chosen for the data layer, which
-- derives field types from them: DATE and DATETIME give date and date-time
-- fields, VARCHAR(n) a text of n characters, TEXT a memo, INTEGER, REAL and
-- BLOB their obvious kinds. Dates are stored as ISO-8601 text
-- ("2026-03-14", "2026-03-14 09:30:00"). All texts are UTF-8.

-- The registering organisation itself: sender of the correspondent sheet.
-- Exactly one row.
CREATE TABLE org_info (
  org_id      INTEGER PRIMARY KEY,
  org_name    VARCHAR(200) NOT NULL,   -- full name
  org_shname  VARCHAR(50)  NOT NULL,   -- short name, in capitals
  org_addr    VARCHAR(255),
  org_city    VARCHAR(20),
  org_pcode   VARCHAR(4)
);

-- Departments of the office (resolution groups, document destinations).
CREATE TABLE destination_nom (
  dest_id   INTEGER PRIMARY KEY,
  dest_txt  VARCHAR(45) NOT NULL
);

-- Employees: registrars, executors, requesters and addressees of resolutions.
CREATE TABLE resolutors_nom (
  res_id        INTEGER PRIMARY KEY,
  res_txt       VARCHAR(45) NOT NULL,  -- full name
  res_position  VARCHAR(60),
  res_dest      INTEGER REFERENCES destination_nom(dest_id)
);

-- Classifications of documents.
CREATE TABLE classtype_nom (
  classt_id   INTEGER PRIMARY KEY,
  classt_txt  VARCHAR(45) NOT NULL
);

-- Document types; documents also keep the type's text in doc_txttype.
CREATE TABLE doctype_nom (
  doct_id   INTEGER PRIMARY KEY,
  doct_txt  VARCHAR(45) NOT NULL
);

-- Registration index prefixes ("94-00"); a document's index is the prefix,
-- a hyphen and its running number within the prefix.
CREATE TABLE regindex_nom (
  regind_id    INTEGER PRIMARY KEY,
  regind_txt   VARCHAR(10) NOT NULL,
  regind_name  VARCHAR(60)
);

-- Correspondents: citizens (cor_type 0, cor_egn a personal number) and
-- organisations (cor_type 1, cor_egn their EIK).
CREATE TABLE coresp (
  Cor_Id      INTEGER PRIMARY KEY,
  Cor_Name    VARCHAR(200) NOT NULL,
  cor_type    INTEGER NOT NULL DEFAULT 0,
  Cor_Addr    VARCHAR(255),
  Cor_City    VARCHAR(20),
  Cor_PCode   VARCHAR(4),
  Cor_EGN     VARCHAR(15),
  Cor_Phone   VARCHAR(30),
  Cor_Email   VARCHAR(60),
  Cor_Coment  VARCHAR(150)             -- printed under the address on request
);

-- Registered documents.
CREATE TABLE documents (
  Doc_ID       INTEGER PRIMARY KEY,
  Doc_IDTXT    VARCHAR(25) NOT NULL,   -- registration index, "94-00-123"
  Doc_IDSORT   VARCHAR(50),            -- the index with zero-padded numbers, for ordering
  doc_regind   INTEGER REFERENCES regindex_nom(regind_id),
  doc_type     INTEGER REFERENCES doctype_nom(doct_id),
  doc_txttype  VARCHAR(45),            -- document type text
  Doc_About    TEXT,                   -- subject
  DOC_DTzav    DATETIME NOT NULL,      -- registration date and time
  doc_dtend    DATE,                   -- due date; null when none was set
  doc_dtclose  DATE,                   -- closing date; null while open
  Doc_How      INTEGER NOT NULL DEFAULT 0, -- 0 received from the correspondent(s), 1 sent to them
  doc_from     INTEGER REFERENCES coresp(Cor_Id), -- main correspondent
  Doc_EXTID    VARCHAR(30),            -- the correspondent's own index
  Doc_ICType   INTEGER,                -- how it came or went: 0 post, 1 in person, 2 e-mail, 3 courier
  doc_for      INTEGER REFERENCES resolutors_nom(res_id), -- employee the document is addressed to
  doc_req      INTEGER REFERENCES resolutors_nom(res_id), -- who registered (received) it
  doc_exec     INTEGER REFERENCES resolutors_nom(res_id), -- executor
  doc_EndUser  INTEGER REFERENCES resolutors_nom(res_id), -- who closed it; null while open
  doc_dest     INTEGER REFERENCES destination_nom(dest_id), -- department it went to
  doc_class    INTEGER REFERENCES classtype_nom(classt_id),
  doc_str1     VARCHAR(200),           -- comment
  doc_fnum     VARCHAR(20),            -- invoice number (documents with a fee)
  doc_price    REAL,                   -- fee amount in leva
  doc_old_our  INTEGER REFERENCES documents(Doc_ID), -- first document of the follow-up chain
  Doc_OLDID    VARCHAR(25),            -- index of that first document, as text
  Doc_STflag   CHAR(1),                -- 'S': handling temporarily suspended; null otherwise
  Doc_STTerm   DATE,                   -- suspended until
  doc_service  INTEGER                 -- 0: resolutions given by hand; otherwise created automatically
);
CREATE INDEX documents_dtzav ON documents(DOC_DTzav);
CREATE INDEX documents_old_our ON documents(doc_old_our);

-- Further correspondents of a document, besides doc_from.
CREATE TABLE doccor (
  DC_DocID  INTEGER NOT NULL REFERENCES documents(Doc_ID),
  DC_CorID  INTEGER NOT NULL REFERENCES coresp(Cor_Id),
  PRIMARY KEY (DC_DocID, DC_CorID)
);

-- Resolutions (assignments) on a document; res_id is the document's id.
CREATE TABLE resols (
  res_id        INTEGER NOT NULL REFERENCES documents(Doc_ID),
  res_num       INTEGER NOT NULL,      -- number within the document
  Res_step      INTEGER NOT NULL DEFAULT 0, -- handling step; negative when withdrawn
  res_pers      INTEGER REFERENCES resolutors_nom(res_id), -- addressee
  Res_ResName   VARCHAR(45),           -- addressee's name as given
  Res_ResGroup  INTEGER REFERENCES destination_nom(dest_id), -- addressee's department
  res_request   INTEGER REFERENCES resolutors_nom(res_id), -- who gave the resolution
  res_txt_req   TEXT,                  -- the request
  res_txt       TEXT,                  -- the resolution text
  true_pers     INTEGER REFERENCES resolutors_nom(res_id), -- who entered it
  data_req      DATETIME,              -- when it was given
  Res_Accepted  DATETIME,              -- when the addressee accepted it
  Res_EndDate   DATE,                  -- deadline
  data_ans      DATE,                  -- when it was executed; null while not
  res_c1        CHAR(1),               -- 'S': temporarily suspended
  res_c2        CHAR(1),               -- 'S': communication note only
  PRIMARY KEY (res_id, res_num)
);

-- Files attached to documents; ftps_ver 0 is the current version, higher
-- numbers keep the versions it replaced.
CREATE TABLE ftp_storage (
  ftps_id       INTEGER NOT NULL REFERENCES documents(Doc_ID),
  FTPS_num      INTEGER NOT NULL,      -- file number within the document
  ftps_org_num  INTEGER NOT NULL DEFAULT 0, -- organisation number within a shared registry
  ftps_ver      INTEGER NOT NULL DEFAULT 0,
  ftps_fname    VARCHAR(255) NOT NULL,
  ftps_coment   VARCHAR(200),          -- "Добавен на <date> от <name>"
  ftps_UNote    VARCHAR(200),          -- the user's note
  ftps_size     INTEGER,
  ftps_data     BLOB,
  PRIMARY KEY (ftps_id, FTPS_num, ftps_org_num, ftps_ver)
);

-- Kinds of internal documents.
CREATE TABLE intdoc_types (
  idt_id    INTEGER PRIMARY KEY,
  idt_name  VARCHAR(30) NOT NULL
);

-- Internal documents of the office, each written about a registered document.
CREATE TABLE intdocs (
  ids_id     INTEGER PRIMARY KEY,
  ids_idtxt  VARCHAR(25) NOT NULL,
  ids_data   DATETIME NOT NULL,
  ids_type   INTEGER REFERENCES intdoc_types(idt_id),
  ids_docid  INTEGER REFERENCES documents(Doc_ID),
  ids_resid  INTEGER REFERENCES resolutors_nom(res_id), -- author
  ids_about  TEXT
);

-- Electronic signatures on the current version of attached files, as the host
-- verified them; the host hands them to the signature information sheet as
-- key=value lines (L<n> level, N<n> signer, D<n> date, S<n> state).
CREATE TABLE ftp_signatures (
  ftps_id       INTEGER NOT NULL,
  FTPS_num      INTEGER NOT NULL,
  ftps_org_num  INTEGER NOT NULL DEFAULT 0,
  sig_num       INTEGER NOT NULL,      -- 1, 2, ... in signing order
  sig_level     VARCHAR(2),            -- level of the signature
  sig_person    VARCHAR(50),           -- signer
  sig_date      VARCHAR(20),           -- when it was signed, as the host prints it
  sig_state     VARCHAR(20),           -- "Валиден", "Валиден*" (certificate revoked later), ...
  PRIMARY KEY (ftps_id, FTPS_num, ftps_org_num, sig_num)
);

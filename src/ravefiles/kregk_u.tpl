# Registration-control card: one ruled form per row of rxmd2, stacked down the
# printer's sheet. Designed on letter paper; positions hold on any paper.
template kregk_u
  paper code=-1 orientation=default
  params regkard na6_reg koresp doc_type izpulnitel koresp_reg data izpraten reg klasirane s1
  dataview DataView1 connection=RvDataSetConnection4
    field cor_qrl type=text size=201
    field docidtxt_qrl type=text size=201
    field res_qrl type=text size=201
    field outddate_qrl type=text size=201
    field outaddr_qrl type=text size=201
    field outdnom_qrl type=text size=201
    field lastres_qrl type=text size=201
    field about_qrl type=text size=201
    field doc_txttype type=text size=201
    field exec type=text size=201
    field doc_extid type=text size=201
    field class type=text size=201
    field doc_str1 type=text size=201
    field doc_id type=text size=201
  page Page1
    region Region1 left=5.08 top=5.08 width=205.74 height=271.78
      band DataBand1 height=78.74 data=DataView1 occasions=first,newpage
        # Listed in drawing order; Line2 repeats part of the frame's top rule.
        vline Line1 left=6.3 top=7.6 height=71.1
        hline Line2 left=7.6 top=7.6 width=116.8
        hline Line3 left=6.3 top=7.6 width=125.7
        vline Line4 left=132.1 top=7.4 height=71.1
        hline Line5 left=6.3 top=78.7 width=125.7
        hline Line6 left=6.1 top=12.7 width=126.0
        vline Line7 left=40.6 top=7.6 height=18.8
        hline Line8 left=6.3 top=26.4 width=125.7
        vline Line9 left=104.9 top=7.6 height=19.0
        hline Line10 left=6.1 top=17.8 width=34.8
        hline Line11 left=6.6 top=22.9 width=34.0
        datatext DataText1 left=6.8 top=12.7 width=33.0 expr="docidtxt_qrl" size=8
        datatext DataText2 left=6.8 top=22.9 width=33.0 expr="EXEC" size=8
        datatext DataText3 left=105.7 top=12.7 width=25.7 expr="DOC_TXTTYPE" size=8
        hline HLine1 left=104.9 top=17.8 width=27.2
        hline Line12 left=104.9 top=22.9 width=27.2
        datatext DataText4 left=105.7 top=22.9 width=25.7 expr="DOC_EXTID" size=8
        hline HLine2 left=6.6 top=44.7 width=125.5
        hline Line13 left=6.3 top=48.8 width=125.7
        vline VLine1 left=25.4 top=45.0 height=15.5
        vline VLine2 left=104.1 top=44.7 height=16.0
        hline HLine3 left=6.3 top=60.7 width=125.5
        hline HLine4 left=6.3 top=70.6 width=125.7
        datatext DataText12 left=25.4 top=71.0 width=15.2 expr="CLASS" size=8
        datatext DataText13 left=44.2 top=71.9 width=87.4 expr="DOC_STR1" size=6
        hline HLine6 left=6.3 top=75.2 width=125.7
        datatext DataText15 left=6.6 top=75.4 width=24.9 expr="DOC_ID" size=6
        datatext DataText16 left=78.2 top=75.4 width=52.8 expr="Param.s1 + Report.DateShort + ' ' + Report.TimeShort" size=6
        datatext DataText17 left=5.1 top=1.3 width=108.7 expr="Param.regkard" size=14 bold=yes align=center
        datatext DataText18 left=6.8 top=7.6 width=33.0 expr="Param.na6_reg" size=6
        datatext DataText19 left=41.7 top=7.6 width=62.5 expr="Param.koresp" font="MS Sans Serif" size=10
        datatext DataText20 left=105.7 top=7.6 width=25.7 expr="Param.doc_type" size=6
        datatext DataText21 left=6.8 top=17.8 width=33.0 expr="Param.izpulnitel" size=8
        datatext DataText22 left=105.7 top=17.8 width=25.7 expr="Param.koresp_reg" size=6
        datatext DataText23 left=7.1 top=45.0 width=17.0 expr="Param.data" size=6
        datatext DataText24 left=44.2 top=45.0 width=20.1 expr="Param.izpraten" size=6
        datatext DataText25 left=105.2 top=45.0 width=23.4 expr="Param.reg" size=6
        datatext DataText26 left=6.6 top=71.0 width=17.8 expr="Param.klasirane" size=8
        datamemo DataMemo1 left=7.7 top=26.9 width=122.8 height=9.7 expr="DataView1.about_qrl" size=8
        datamemo DataMemo2 left=41.9 top=12.7 width=61.2 height=12.7 expr="DataView1.cor_qrl" size=8
        datamemo DataMemo3 left=7.7 top=36.8 width=122.8 height=7.1 expr="res_qrl" size=8 truncate=yes
        datamemo DataMemo4 left=7.1 top=49.2 width=17.7 height=10.5 expr="outddate_qrl" size=6
        datamemo DataMemo5 left=25.9 top=49.2 width=77.7 height=10.5 expr="outaddr_qrl" size=6
        datamemo DataMemo6 left=104.6 top=49.2 width=27.1 height=10.5 expr="outdnom_qrl" size=6
        datamemo DataMemo7 left=7.6 top=61.0 width=122.9 height=8.4 expr="lastres_qrl" size=8

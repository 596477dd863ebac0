// Data of the sale screen's tests: the sale function keys a till starts with, goods, classes and
// bills as the sale core sends them.

// [FuncId, FuncName, HotKey, visible, FuncIndex, Location, FuncGroup]
const rows = [
  ['help', '帮助', 'F1', true, 1, '2|4', '1'],
  ['navigation', '导航', 'F2', true, 2, '2|4', '0'],
  ['min', '最小化', 'F3', true, 3, '2|4', '0'],
  ['vipquery', '会员查询', 'F4', true, 4, '2', ''],
  ['itq', '商品查询', 'F5', true, 5, '2', '6'],
  ['stq', '库存查询', 'F6', true, 6, '2|9', '6'],
  ['caa', '收银对账', 'F8', true, 8, '2|4|9', '0'],
  ['printchg', '打印切换', 'F9', true, 9, '2', ''],
  ['setting', '设置', 'F10', true, 10, '2|4', '0'],
  ['lock', '锁屏', 'F11', true, 11, '2|4', '0'],
  ['system', '系统功能', 'F12', true, 12, '2', ''],
  ['stylechg', '风格切换', '', true, 2, '4', '0'],
  ['chp', '修改密码', '', true, 6, '8', '0'],
  ['exit', '退出', 'Escape', true, 999, '4|8', '0'],
  ['vip', '会员', 'm', true, 4, '6', '3'],
  ['tot', '结算', '+', true, 0, '3', ''],
  ['wrd', '微订单', '', true, 4, '5|9', '1'],
  ['jhwm', '聚合外卖', '', true, 5, '5|9', '1'],
  ['can', '删除', 'u', true, 0, '1|5', '3'],
  ['num', '数量', '*', true, 0, '1|5', '3'],
  ['prc', '改价', 'w', true, 0, '1|5', '3'],
  ['dct', '折扣', 'o', true, 0, '1|5', '3'],
  ['gdj', '挂单', 'p', true, 0, '1|5', '3'],
  ['ret', '退货', 'a', true, 0, '5', '3'],
  ['giv', '赠送', 's', true, 0, '5', '3'],
  ['dou', '营业员', '', true, 0, '5', '3'],
  ['qt', '其他', 'j', true, 0, '1', '3'],
  ['plu', 'PLU', 'Enter', true, 0, '5', ''],
  ['opd', '开钱箱', '', true, 1, '5', '5'],
  ['netchg', '网络切换', '', true, 2, '5', '5'],
  ['down', '数据交换', '', true, 4, '5', '5'],
  ['lok', '交易查询', 'v', true, 7, '5|9', '6'],
  ['yewu', '业务', '', false, 1, '7', '1'],
  ['xiaoshou', '销售', '', false, 3, '7|9', '3'],
  ['xitong', '系统', '', false, 5, '7', '5'],
  ['chaxun', '查询', '', false, 6, '7', '6'],
];

/** The sale function keys (`TRmFunction` rows) a till starts with; `edit` changes rows by id. */
export function saleFuncs(edit = {}) {
  return rows.map(([FuncId, FuncName, HotKey, visible, FuncIndex, Location, FuncGroup]) => ({
    FuncId,
    FuncName,
    FuncFullName: FuncName,
    HotKey,
    CanModifyHotKey: true,
    IsEnabled: visible,
    IsVisible: visible,
    FuncIndex,
    Location,
    CanModifyLocation: true,
    FuncGroup,
    FuncType: '0',
    PicCode: '',
    FuncCode: '',
    IsChanged: false,
    Code: '',
    ...(edit[FuncId] || {}),
  }));
}

export const classes = [
  { item_clsno: 'yushe', item_clsname: '预设' },
  { item_clsno: '01', item_clsname: '饮料' },
  { item_clsno: '02', item_clsname: '零食' },
];

export const presets = [
  { ItemNo: '6901000000017', ItemName: '矿泉水', ItemType: '', ItemSort: 1, PluKey: '1', Memo: '', UnitNo: '瓶', SalePrice: 2 },
  { ItemNo: '6901000000024', ItemName: '可乐', ItemType: '', ItemSort: 2, PluKey: '2', Memo: '', UnitNo: '瓶', SalePrice: 3.5 },
];

/** The `InitSale` answer of a till with the given function keys and classes. */
export function initSaleAnswer({ funcs = saleFuncs(), cls = classes, plu = presets, items = [], count = 0, touch = false } = {}) {
  return {
    code: 200,
    msg: '',
    data: {
      SaleFuncList: funcs,
      PayFuncList: [],
      ClsList: cls,
      ItemList: items,
      ItemCount: count,
      PosThemeMode: 2,
      SaleUIModel: touch ? 1 : 0,
      TouchModelCol: 5,
      TouchPictureMode: 0,
      SaleUIFontSize: '',
      PosItemShowPicture: false,
      BottomLagerItem: false,
      user_name: '张三',
      PLUKeyList: plu,
    },
  };
}

/** A bill line (`SaleRow`). */
export function row(itemNo, itemName, qty, price, extra = {}) {
  return {
    flowId: 1,
    itemNo,
    itemName,
    saleQnty: qty,
    sourcePrice: price,
    salePrice: price,
    saleMoney: Math.round(qty * price * 100) / 100,
    prefAmt: 0,
    discount: 0,
    sellWay: 'A',
    posSaleNumPoint: 2,
    posSaleAmtPoint: 0,
    ...extra,
  };
}

/** A "RefreshSaleData" payload (`SaleUIData`). */
export function saleUIData(lines, { RowIndex = lines.length - 1, CurSaleWay = 'A', TotalAmt, TotalQty } = {}) {
  return {
    SaleList: lines,
    RowIndex,
    TotalAmt: TotalAmt ?? lines.reduce((s, l) => s + l.saleMoney, 0),
    TotalQty: TotalQty ?? lines.reduce((s, l) => s + l.saleQnty, 0),
    CurSaleWay,
  };
}

/** A line-edit dialog payload (`GoodsDetailResp`). */
export function goodsDetail(extra = {}) {
  return {
    item_no: '6901000000017',
    item_name: '矿泉水',
    measure_type: '',
    number: 2,
    price: 2,
    discount: 0,
    amount: 4,
    sale_man: '',
    unit_no: '瓶',
    sale_man_list: [{ sale_man: '01', sale_name: '李四' }],
    number_key: '*',
    price_key: 'w',
    discount_key: 'o',
    amount_key: '',
    sale_man_key: '',
    can_key: 'u',
    give_key: 's',
    source: 'sale',
    posSaleNumPoint: 2,
    posSaleAmtPoint: 0,
    ...extra,
  };
}
